#pragma once
// The tiles of the arrangement card: one per display of this machine, one for the session's virtual
// display (live, or a preview of where it will appear), and the list as drawn while the virtual tile moves.

#include <optional>
#include <string>
#include <vector>

#include "platform/display/display_types.h"
#include "sender/display/display_relative_placement.h"
#include "sender/pipeline/capture_preset.h"
#include "sender/views/displays/arrangeable_display_item.h"

// What the list is built from, read after the session synced its placement from the system.
struct KZArrangementTileSource {
  std::vector<qv::display::DisplayInfo> displays;  // active displays, in the server's order
  std::uint32_t mainDisplayID = 0;
  std::uint32_t liveVirtualDisplayID = 0;  // 0 when there is no live extended virtual display
  KXDisplayCapturePreset preset = KXDisplayCapturePreset::standard1440p;
  KZDisplayRelativePlacement placement = KZDisplayRelativePlacement::right;
  std::optional<KZDisplayOffset> offset;
  std::string receiverLabel;
  bool isChinese = false;
};

namespace KZArrangementTileList {

inline constexpr double kMagneticDetent = 56;
inline constexpr std::size_t kActiveDisplayCapacity = 16;
inline const KZRect kFallbackMainBounds{0, 0, 1728, 1117};

std::vector<KZArrangeableDisplayItem> build(const KZArrangementTileSource& source);
// The virtual tiles at `dragOrigin` while one is set, sizes unchanged.
std::vector<KZArrangeableDisplayItem> effective(std::vector<KZArrangeableDisplayItem> displays,
                                                std::optional<KZPoint> dragOrigin);

// The preset's logical desktop size, at least 1280 × 720.
KZSize previewSize(KXDisplayCapturePreset preset);
// Without ".local" and surrounding blanks; "iMac" for a label that is empty or still looking.
std::string cleanedReceiverLabel(std::string label);
// A laptop's own panel, by its connector name.
bool isBuiltInPanel(const std::string& connectorName);

}  // namespace KZArrangementTileList
