#include "sender/views/displays/arrangement_tile_list.h"

#include <algorithm>
#include <array>

#include "sender/display/desktop_configuration.h"
#include "sender/display/separate_extended_display.h"
#include "sender/texts/kz_ui_text.h"
#include "sender/texts/plain_text.h"

namespace {

using qv::display::DisplayInfo;

bool hasArea(const qv::display::Rect& rect) { return rect.size.width > 0 && rect.size.height > 0; }

std::string text(bool isChinese, const char* english, const char* chinese) {
  return isChinese ? chinese : KZUIText::translate(english, KZUIText::current());
}

KZArrangeableDisplayItem physicalTile(const DisplayInfo& display, std::uint32_t mainID, bool isChinese) {
  std::string name;
  if (KZArrangementTileList::isBuiltInPanel(display.name)) {
    name = text(isChinese, "Built-in", "本机");
  } else if (!display.name.empty()) {
    name = display.name;
  } else {
    name = text(isChinese, "Display", "显示器");
  }
  return {"display-" + std::to_string(display.id), display.id, name, kxRectOf(display.bounds), display.id == mainID,
          false};
}

}  // namespace

namespace KZArrangementTileList {

std::vector<KZArrangeableDisplayItem> build(const KZArrangementTileSource& source) {
  const std::string label = cleanedReceiverLabel(source.receiverLabel);
  KZRect mainBounds = kFallbackMainBounds;
  for (const DisplayInfo& display : source.displays) {
    if (display.id == source.mainDisplayID && hasArea(display.bounds)) mainBounds = kxRectOf(display.bounds);
  }

  std::vector<KZArrangeableDisplayItem> tiles;
  bool liveAdded = false;
  const std::size_t count = std::min(source.displays.size(), kActiveDisplayCapacity);
  for (std::size_t i = 0; i < count; ++i) {
    const DisplayInfo& display = source.displays[i];
    if (display.mirrorOf != 0 || !hasArea(display.bounds)) continue;
    if (source.liveVirtualDisplayID != 0 && display.id == source.liveVirtualDisplayID) {
      tiles.push_back({"virtual", display.id, label, kxRectOf(display.bounds), display.id == source.mainDisplayID, true});
      liveAdded = true;
    } else {
      tiles.push_back(physicalTile(display, source.mainDisplayID, source.isChinese));
    }
  }
  if (liveAdded) return tiles;

  const KZSize size = previewSize(source.preset);
  std::vector<KZRect> anchors;
  for (const KZArrangeableDisplayItem& tile : tiles) anchors.push_back(tile.bounds);
  if (anchors.empty()) anchors.push_back(mainBounds);
  KZPoint desired;
  if (source.offset) {
    desired = {mainBounds.x + source.offset->x, mainBounds.y + source.offset->y};
  } else {
    const KZIntegerOrigin origin = KZDisplayArrangementMath::origin(source.placement, mainBounds, size);
    desired = {double(origin.x), double(origin.y)};
  }
  const KZPoint origin = KZDisplayArrangementMath::snapVirtualOrigin(desired, size, anchors, kMagneticDetent);
  tiles.push_back({"virtual-preview", 0, label, {origin.x, origin.y, size.width, size.height}, false, true});
  return tiles;
}

std::vector<KZArrangeableDisplayItem> effective(std::vector<KZArrangeableDisplayItem> displays,
                                                std::optional<KZPoint> dragOrigin) {
  if (!dragOrigin) return displays;
  for (KZArrangeableDisplayItem& item : displays) {
    if (!item.isVirtualQuorvastine) continue;
    item.bounds.x = dragOrigin->x;
    item.bounds.y = dragOrigin->y;
  }
  return displays;
}

KZSize previewSize(KXDisplayCapturePreset preset) {
  const KZSize logical = KXDesktopConfiguration::logicalDesktopSize(preset);
  return {std::max(logical.width, 1280.0), std::max(logical.height, 720.0)};
}

std::string cleanedReceiverLabel(std::string label) {
  for (auto at = label.find(".local"); at != std::string::npos; at = label.find(".local")) label.erase(at, 6);
  const std::string cleaned(kxTrimmedText(label));
  if (cleaned.empty() || cleaned.find("搜索") != std::string::npos || cleaned.find("Looking") != std::string::npos)
    return "iMac";
  return cleaned;
}

bool isBuiltInPanel(const std::string& connectorName) {
  constexpr std::array<std::string_view, 3> panels = {"eDP", "LVDS", "DSI"};
  return std::any_of(panels.begin(), panels.end(), [&](std::string_view p) { return connectorName.starts_with(p); });
}

}  // namespace KZArrangementTileList
