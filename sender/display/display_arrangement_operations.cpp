#include <algorithm>
#include <vector>

#include "sender/display/separate_extended_display.h"
#include "sender/display/display_facet.h"

namespace {

using qv::display::DisplayError;
using qv::display::DisplayInfo;

// The system's list of active displays holds at most this many.
constexpr std::size_t kActiveDisplayCapacity = 16;

qv::display::Point roundedPoint(double x, double y) {
  return {KZDisplayArrangementMath::roundedCoordinate(x), KZDisplayArrangementMath::roundedCoordinate(y)};
}

std::vector<DisplayInfo> activeDisplays(qv::display::DisplayServer& server) {
  std::vector<DisplayInfo> displays = server.displays();
  if (displays.size() > kActiveDisplayCapacity) displays.resize(kActiveDisplayCapacity);
  return displays;
}

}  // namespace

std::uint32_t KXDisplayFacet::liveExtendedVirtualDisplayID() const {
  const std::uint32_t id = services_->virtualDisplayID();
  if (host_.captureSource() != KXDisplayCaptureSource::extendedDesktop || id == 0 ||
      services_->displayMirrorsAnother(id))
    return 0;
  return id;
}

void KXDisplayFacet::setMainDisplay(std::uint32_t displayID) {
  qv::display::DisplayServer* server = services_->displayServer();
  if (!server || displayID == 0 || displayID == server->mainDisplayID()) return;
  const std::optional<DisplayInfo> target = server->display(displayID);
  if (!target || target->bounds.size.width <= 0 || target->bounds.size.height <= 0) return;

  qv::display::DisplayConfiguration configuration = server->beginConfiguration();
  const qv::display::Point to = target->bounds.origin;
  for (const DisplayInfo& display : activeDisplays(*server)) {
    if (display.mirrorOf != 0) continue;
    configuration.configureOrigin(display.id, roundedPoint(double(display.bounds.origin.x) - to.x,
                                                           double(display.bounds.origin.y) - to.y));
  }
  if (configuration.commit() != DisplayError::none) return;
  if (const std::uint32_t virtualID = services_->virtualDisplayID(); virtualID != 0) {
    refreshDisplayStateText(virtualID);
  }
}

void KXDisplayFacet::applyExtendedDisplayWorldOrigin(KZPoint origin, KZSize virtualSize) {
  qv::display::DisplayServer* server = services_->displayServer();
  const std::optional<DisplayInfo> main = server ? server->display(server->mainDisplayID()) : std::nullopt;
  const KZRect mainBounds = main ? kxRectOf(main->bounds) : KZRect{};
  const std::uint32_t live = liveExtendedVirtualDisplayID();
  const std::optional<DisplayInfo> virtualDisplay = live != 0 && server ? server->display(live) : std::nullopt;

  if (!virtualDisplay) {
    using KZDisplayArrangementMath::roundedCoordinate;
    setExtendedDisplayOffset(KZDisplayOffset{double(roundedCoordinate(origin.x - mainBounds.x)),
                                             double(roundedCoordinate(origin.y - mainBounds.y))});
    setExtendedDisplayPlacement(KZDisplayArrangementMath::inferredPlacement(
        {origin.x, origin.y, virtualSize.width, virtualSize.height}, mainBounds));
    clearSavedExtendedDisplayArrangementForCurrentReceiver();
    return;
  }

  qv::display::DisplayConfiguration configuration = server->beginConfiguration();
  if (virtualDisplay->isMain) {
    // The virtual display stays the main display at (0, 0); the rest of the desktop moves the other way.
    const qv::display::Point from = virtualDisplay->bounds.origin;
    for (const DisplayInfo& display : activeDisplays(*server)) {
      if (display.id == live || display.mirrorOf != 0) continue;
      configuration.configureOrigin(display.id, roundedPoint(from.x - origin.x + display.bounds.origin.x,
                                                             from.y - origin.y + display.bounds.origin.y));
    }
    configuration.configureOrigin(live, {0, 0});
  } else if (configuration.configureOrigin(live, roundedPoint(origin.x, origin.y)) != DisplayError::none) {
    configuration.cancel();
    return;
  }
  if (configuration.commit() != DisplayError::none) return;
  persistExtendedDisplayArrangementIfNeeded();
  refreshDisplayStateText(live);
}

void KXDisplayFacet::syncExtendedDisplayPlacementFromSystem() {
  qv::display::DisplayServer* server = services_->displayServer();
  const std::uint32_t virtualID = services_->virtualDisplayID();
  if (!server || host_.captureSource() != KXDisplayCaptureSource::extendedDesktop || virtualID == 0) return;
  const std::optional<KXSeparateExtendedDisplay> separate = kxSeparateExtendedDisplay(*server, virtualID);
  if (!separate) return;
  const KZRect& bounds = separate->bounds;
  const KZRect& mainBounds = separate->mainBounds;

  const KZDisplayRelativePlacement placement = KZDisplayArrangementMath::inferredPlacement(bounds, mainBounds);
  if (placement != extendedDisplayPlacement_) setExtendedDisplayPlacement(placement);
  using KZDisplayArrangementMath::roundedCoordinate;
  const KZDisplayOffset offset{double(roundedCoordinate(bounds.x - mainBounds.x)),
                               double(roundedCoordinate(bounds.y - mainBounds.y))};
  if (extendedDisplayOffset_ != offset) setExtendedDisplayOffset(offset);
}
