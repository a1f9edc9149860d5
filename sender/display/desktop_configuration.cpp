#include "sender/display/desktop_configuration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/log/log.h"
#include "sender/display/separate_extended_display.h"

namespace {

constexpr double kPauseSeconds = 0.1;
constexpr int kAttempts = 20;  // 2.0 s of main-loop time
constexpr double kRefreshTolerance = 0.5;

using qv::display::DisplayError;
using qv::display::DisplayMode;

void console(const char* format, auto... values) {
  char line[320];
  std::snprintf(line, sizeof line, format, values...);
  qv::log::console(line);
}

// The X root starts at the top-left of its leftmost, topmost display and only our displays move, so a
// desktop point left of or above it cannot be shown: such a target is held at the root's edge, and one
// that then covers the main display goes to its right instead.
KZIntegerOrigin reachable(KZIntegerOrigin target, const qv::display::DisplayInfo& main, KZSize size) {
  const std::int32_t minX = -main.rootRect.origin.x;
  const std::int32_t minY = -main.rootRect.origin.y;
  KZIntegerOrigin held{std::max(target.x, minX), std::max(target.y, minY)};
  const KZRect mainBounds = kxRectOf(main.bounds);
  if (!KZDisplayArrangementMath::isOverlappingMainDisplay({double(held.x), double(held.y)}, size, mainBounds))
    return held;
  const KZIntegerOrigin right = KZDisplayArrangementMath::origin(KZDisplayRelativePlacement::right, mainBounds, size);
  return {right.x, std::max(right.y, minY)};
}

}  // namespace

bool kxSameDisplayMode(const DisplayMode& a, const DisplayMode& b) {
  return a.pointWidth == b.pointWidth && a.pointHeight == b.pointHeight && a.pixelWidth == b.pixelWidth &&
         a.pixelHeight == b.pixelHeight && std::abs(a.refreshRate - b.refreshRate) <= kRefreshTolerance;
}

KXDesktopConfiguration::KXDesktopConfiguration(qv::display::DisplayServer& server, RunMainLoop runMainLoop)
    : server_(server), runMainLoop_(std::move(runMainLoop)) {}

KZSize KXDesktopConfiguration::logicalDesktopSize(KXDisplayCapturePreset preset) {
  switch (preset) {
    case KXDisplayCapturePreset::standard1080p:
    case KXDisplayCapturePreset::smooth1080p60: return {960, 540};
    case KXDisplayCapturePreset::standard1440p:
    case KXDisplayCapturePreset::smooth1440p60: return {1280, 720};
    case KXDisplayCapturePreset::smooth1800p60: return {1600, 900};
    case KXDisplayCapturePreset::crisp2160p60: return {1920, 1080};
    case KXDisplayCapturePreset::retina4k60: return {2048, 1152};
    case KXDisplayCapturePreset::retina4_5k60: return {2240, 1260};
    case KXDisplayCapturePreset::native5k:
    case KXDisplayCapturePreset::native5k60Experimental: return {2560, 1440};
  }
  return {2560, 1440};
}

KXExtendedDesktopResult KXDesktopConfiguration::configureExtendedDesktop(const KXExtendedDesktopRequest& request) {
  KXExtendedDesktopResult result;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    switch (extendOnce(request, result)) {
      case Attempt::committed: result.configured = true; return result;
      case Attempt::cannotBegin: return result;
      case Attempt::failed: runMainLoop_(kPauseSeconds); break;
    }
  }
  result.configured = !server_.isInMirrorSet(request.virtualDisplayID);
  return result;
}

KXDesktopConfiguration::Attempt KXDesktopConfiguration::extendOnce(const KXExtendedDesktopRequest& request,
                                                                   KXExtendedDesktopResult& result) {
  const std::uint32_t virtualID = request.virtualDisplayID;
  const std::uint32_t mainID = server_.mainDisplayID();
  const std::optional<qv::display::DisplayInfo> main = server_.display(mainID);
  if (!main) return Attempt::cannotBegin;
  qv::display::DisplayConfiguration configuration = server_.beginConfiguration();
  const KZRect mainBounds = kxRectOf(main->bounds);

  const DisplayError mainDetach = configuration.configureMirror(mainID, 0);
  const DisplayError virtualDetach = configuration.configureMirror(virtualID, 0);
  if (mainDetach != DisplayError::none || virtualDetach != DisplayError::none) {
    console("Quorvastine: failed to detach mirror set for extended desktop (main=%d virtual=%d)", int(mainDetach),
            int(virtualDetach));
    configuration.cancel();
    return Attempt::failed;
  }

  if (mainID == request.preConnectMainDisplayID && request.preConnectMainDisplayMode &&
      !kxSameDisplayMode(main->mode, *request.preConnectMainDisplayMode)) {
    const DisplayMode& saved = *request.preConnectMainDisplayMode;
    const DisplayError restored = configuration.configureMode(mainID, saved);
    if (restored != DisplayError::none) {
      console("Quorvastine: failed to restore main display %u mode (result=%d)", mainID, int(restored));
    } else {
      console("Quorvastine: restoring main display %u mode from %dx%d@%.1fHz back to %dx%d@%.1fHz", mainID,
              main->mode.pointWidth, main->mode.pointHeight, main->mode.refreshRate, saved.pointWidth,
              saved.pointHeight, saved.refreshRate);
    }
  }
  const DisplayError mainResult = configuration.configureOrigin(mainID, {0, 0});

  const KZSize size = virtualDisplaySize(request);
  const KZIntegerOrigin target = extendedTarget(request, *main, size);

  const DisplayError virtualResult = configuration.configureOrigin(virtualID, {target.x, target.y});
  if (mainResult != DisplayError::none || virtualResult != DisplayError::none) {
    console("Quorvastine: failed to position displays for extended desktop (main=%d virtual=%u targetX=%d "
            "targetY=%d result=%d)",
            int(mainResult), virtualID, target.x, target.y, int(virtualResult));
    configuration.cancel();
    return Attempt::failed;
  }
  const DisplayError committed = configuration.commit();
  if (committed != DisplayError::none) {
    console("Quorvastine: CGCompleteDisplayConfiguration failed while forcing extended desktop for %u (result=%d)",
            virtualID, int(committed));
    return Attempt::failed;
  }
  result.placement = KZDisplayArrangementMath::inferredPlacement(
      {double(target.x), double(target.y), size.width, size.height}, mainBounds);
  return Attempt::committed;
}

KZSize KXDesktopConfiguration::virtualDisplaySize(const KXExtendedDesktopRequest& request) const {
  if (const auto virtualDisplay = server_.display(request.virtualDisplayID);
      virtualDisplay && virtualDisplay->bounds.size.width > 0 && virtualDisplay->bounds.size.height > 0) {
    return {double(virtualDisplay->bounds.size.width), double(virtualDisplay->bounds.size.height)};
  }
  return logicalDesktopSize(request.preset);
}

KZIntegerOrigin KXDesktopConfiguration::extendedTarget(const KXExtendedDesktopRequest& request,
                                                       const qv::display::DisplayInfo& main, KZSize size) {
  const KZRect mainBounds = kxRectOf(main.bounds);
  KZIntegerOrigin target;
  const KZPoint offsetOrigin = request.offset ? KZPoint{mainBounds.x + request.offset->x, mainBounds.y + request.offset->y}
                                              : KZPoint{};
  if (request.offset && size.width > 0 && size.height > 0 && mainBounds.width > 0 && mainBounds.height > 0 &&
      !KZDisplayArrangementMath::isOverlappingMainDisplay(offsetOrigin, size, mainBounds)) {
    target = {KZDisplayArrangementMath::roundedCoordinate(offsetOrigin.x),
              KZDisplayArrangementMath::roundedCoordinate(offsetOrigin.y)};
  } else {
    target = KZDisplayArrangementMath::origin(request.placement, mainBounds, size);
  }
  if (request.saved) {
    const KXSavedExtendedDisplayArrangement& saved = *request.saved;
    const KZIntegerOrigin candidate =
        saved.isOffset ? KZIntegerOrigin{KZDisplayArrangementMath::roundedCoordinate(mainBounds.x + saved.x),
                                         KZDisplayArrangementMath::roundedCoordinate(mainBounds.y + saved.y)}
                       : KZIntegerOrigin{saved.x, saved.y};
    if (!KZDisplayArrangementMath::isOverlappingMainDisplay({double(candidate.x), double(candidate.y)}, size,
                                                            mainBounds))
      target = candidate;
  }
  return reachable(target, main, size);
}

bool KXDesktopConfiguration::extendedDesktopInPlace(const KXExtendedDesktopRequest& request) const {
  const std::optional<qv::display::DisplayInfo> main = server_.display(server_.mainDisplayID());
  const std::optional<qv::display::DisplayInfo> virtualDisplay = server_.display(request.virtualDisplayID);
  if (!main || !virtualDisplay || main->id == virtualDisplay->id) return false;
  if (server_.isInMirrorSet(main->id) || server_.isInMirrorSet(virtualDisplay->id)) return false;
  if (main->bounds.origin != qv::display::Point{0, 0}) return false;
  if (main->id == request.preConnectMainDisplayID && request.preConnectMainDisplayMode &&
      !kxSameDisplayMode(main->mode, *request.preConnectMainDisplayMode))
    return false;
  const KZIntegerOrigin target = extendedTarget(request, *main, virtualDisplaySize(request));
  return virtualDisplay->bounds.origin == qv::display::Point{target.x, target.y};
}

bool KXDesktopConfiguration::configureDesktopMirror(std::uint32_t virtualDisplayID) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    qv::display::DisplayConfiguration configuration = server_.beginConfiguration();
    if (configuration.configureMirror(virtualDisplayID, server_.mainDisplayID()) == DisplayError::none &&
        configuration.commit() == DisplayError::none)
      return true;
    runMainLoop_(kPauseSeconds);
    configuration.cancel();
  }
  return false;
}

