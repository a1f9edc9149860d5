#include "platform/display/desktop_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qv::display {
namespace {

const DisplayEntry* findEntry(const std::vector<DisplayEntry>& entries, DisplayID id) {
  for (const auto& entry : entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

DisplayEntry* findEntry(std::vector<DisplayEntry>& entries, DisplayID id) {
  for (auto& entry : entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

bool fitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

bool sameMode(const DisplayMode& a, const DisplayMode& b) {
  return a.pointWidth == b.pointWidth && a.pointHeight == b.pointHeight && a.pixelWidth == b.pixelWidth &&
         a.pixelHeight == b.pixelHeight && std::abs(a.refreshRate - b.refreshRate) < 0.5;
}

DisplayError applyModes(std::vector<DisplayEntry>& entries, const ConfigurationChanges& changes) {
  for (const auto& [id, mode] : changes.modes) {
    DisplayEntry* entry = findEntry(entries, id);
    if (!entry) return DisplayError::unknownDisplay;
    const auto listed = std::find_if(entry->modes.begin(), entry->modes.end(),
                                     [&](const DisplayMode& offered) { return sameMode(offered, mode); });
    if (listed == entry->modes.end()) return DisplayError::invalidArgument;
    entry->mode = *listed;
    entry->rootRect.size = {listed->pixelWidth, listed->pixelHeight};
  }
  return DisplayError::none;
}

// Displays that leave a mirror set and get no origin in the same transaction go right of the desktop.
DisplayError applyMirrors(std::vector<DisplayEntry>& entries, const ConfigurationChanges& changes,
                          std::vector<DisplayID>* unmirrored) {
  const DisplayID main = mainOf(entries);
  for (const auto& [id, master] : changes.mirrors) {
    DisplayEntry* entry = findEntry(entries, id);
    if (!entry || (master != 0 && !findEntry(entries, master))) return DisplayError::unknownDisplay;
    if (entry->mirrorOf == master) continue;
    if (master == 0) {
      entry->mirrorOf = 0;
      if (!changes.origins.count(id)) unmirrored->push_back(id);
      continue;
    }
    const DisplayEntry* target = findEntry(entries, master);
    if (!entry->isVirtual || id == main || target->mirrorOf != 0) return DisplayError::unsupported;
    entry->mirrorOf = master;
    entry->primary = false;
  }
  return DisplayError::none;
}

// Origins are desktop coordinates after the transaction: relative to the display that is then main.
DisplayError applyOrigins(std::vector<DisplayEntry>& entries, const ConfigurationChanges& changes) {
  DisplayID main = mainOf(entries);
  for (const auto& [id, origin] : changes.origins) {
    const DisplayEntry* entry = findEntry(entries, id);
    if (!entry) return DisplayError::unknownDisplay;
    if (id != main && origin == Point{} && entry->mirrorOf == 0) {
      main = id;
      break;
    }
  }
  // Desktop coordinates are relative to the main display, which stays where it is in the root; only when
  // our own display is main may it move instead, with a display that is not ours given an origin fixing
  // where the desktop lies.
  const DisplayEntry* anchorEntry = findEntry(entries, main);
  std::int64_t anchorX = anchorEntry ? anchorEntry->rootRect.origin.x : 0;
  std::int64_t anchorY = anchorEntry ? anchorEntry->rootRect.origin.y : 0;
  for (const auto& [id, origin] : changes.origins) {
    const DisplayEntry* entry = findEntry(entries, id);
    if (!anchorEntry || !anchorEntry->isVirtual || entry->isVirtual || entry->mirrorOf != 0) continue;
    anchorX = std::int64_t{entry->rootRect.origin.x} - origin.x;
    anchorY = std::int64_t{entry->rootRect.origin.y} - origin.y;
    break;
  }
  for (const auto& [id, origin] : changes.origins) {
    DisplayEntry* entry = findEntry(entries, id);
    const std::int64_t x = anchorX + origin.x;
    const std::int64_t y = anchorY + origin.y;
    if (!fitsInt32(x) || !fitsInt32(y)) return DisplayError::invalidArgument;
    const Point root{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    if (!entry->isVirtual && root != entry->rootRect.origin) return DisplayError::unsupported;
    entry->rootRect.origin = root;
  }
  if (main != mainOf(entries)) {
    for (auto& entry : entries) entry.primary = entry.id == main;
  }
  return DisplayError::none;
}

}  // namespace

DisplayMode fixedMode(Size size) {
  return {size.width, size.height, size.width, size.height, kFixedDisplayRefreshRate};
}

DisplayID mainOf(const std::vector<DisplayEntry>& entries) {
  // The server lists monitors in no order that says which is main: our own ones may come first.
  for (const auto& entry : entries) {
    if (entry.primary && entry.mirrorOf == 0) return entry.id;
  }
  for (const auto& entry : entries) {
    if (entry.mirrorOf == 0 && entry.rootRect.origin == Point{}) return entry.id;
  }
  for (const auto& entry : entries) {
    if (entry.mirrorOf == 0 && !entry.isVirtual) return entry.id;
  }
  for (const auto& entry : entries) {
    if (entry.mirrorOf == 0) return entry.id;
  }
  return 0;
}

std::vector<DisplayInfo> describeDesktop(const std::vector<DisplayEntry>& entries) {
  const DisplayID main = mainOf(entries);
  const DisplayEntry* mainEntry = findEntry(entries, main);
  const Point anchor = mainEntry ? mainEntry->rootRect.origin : Point{};
  std::vector<DisplayInfo> infos;
  for (const auto& entry : entries) {
    const DisplayEntry* shown = entry.mirrorOf != 0 ? findEntry(entries, entry.mirrorOf) : &entry;
    if (!shown) continue;
    DisplayInfo info{entry.id, entry.name, {}, shown->rootRect, entry.mode, entry.id == main, entry.isVirtual,
                     entry.mirrorOf};
    info.bounds = {{shown->rootRect.origin.x - anchor.x, shown->rootRect.origin.y - anchor.y}, shown->rootRect.size};
    if (info.isMain) {
      infos.insert(infos.begin(), info);
    } else {
      infos.push_back(info);
    }
  }
  return infos;
}

Point rightOfDesktop(const std::vector<DisplayEntry>& entries) {
  bool any = false;
  std::int64_t right = 0;
  std::int32_t top = 0;
  for (const auto& entry : entries) {
    if (entry.mirrorOf != 0 || entry.rootRect.size.width <= 0) continue;
    right = any ? std::max(right, entry.rootRect.right()) : entry.rootRect.right();
    top = any ? std::min(top, entry.rootRect.origin.y) : entry.rootRect.origin.y;
    any = true;
  }
  return {static_cast<std::int32_t>(std::min<std::int64_t>(right, std::numeric_limits<std::int32_t>::max())), top};
}

DisplayError planChanges(std::vector<DisplayEntry>& entries, const ConfigurationChanges& changes) {
  std::vector<DisplayEntry> planned = entries;
  std::vector<DisplayID> unmirrored;
  if (const auto error = applyModes(planned, changes); error != DisplayError::none) return error;
  if (const auto error = applyMirrors(planned, changes, &unmirrored); error != DisplayError::none) return error;
  if (const auto error = applyOrigins(planned, changes); error != DisplayError::none) return error;
  for (DisplayID id : unmirrored) {
    DisplayEntry* entry = findEntry(planned, id);
    const Size size = entry->rootRect.size;
    entry->rootRect.size = {};  // not counted in the desktop it is placed beside
    entry->rootRect.origin = rightOfDesktop(planned);
    entry->rootRect.size = size;
  }
  for (const auto& entry : planned) {
    if (entry.mirrorOf == 0 && (entry.rootRect.origin.x < 0 || entry.rootRect.origin.y < 0)) {
      // The root starts at (0, 0) and only our own displays move: nothing can go left of or above it.
      return DisplayError::unsupported;
    }
  }
  entries = std::move(planned);
  return DisplayError::none;
}

std::vector<DisplayMode> virtualModes(const VirtualDisplaySettings& settings, const VirtualDisplayDescriptor& descriptor) {
  std::vector<DisplayMode> modes;
  const std::int64_t scale = settings.hiDPI ? 2 : 1;
  for (const auto& wanted : settings.modes) {
    const std::int64_t pixelWidth = scale * wanted.width;
    const std::int64_t pixelHeight = scale * wanted.height;
    if (wanted.width <= 0 || wanted.height <= 0 || !(wanted.refreshRate >= 0) ||
        pixelWidth > descriptor.maxPixelsWide || pixelHeight > descriptor.maxPixelsHigh || !fitsInt32(pixelWidth) ||
        !fitsInt32(pixelHeight)) {
      return {};
    }
    modes.push_back({wanted.width, wanted.height, static_cast<std::int32_t>(pixelWidth),
                     static_cast<std::int32_t>(pixelHeight), wanted.refreshRate});
  }
  return modes;
}

DisplayError fitRoot(const std::vector<DisplayEntry>& entries, Size floor, Size maximum, Size* root) {
  std::int64_t width = floor.width;
  std::int64_t height = floor.height;
  for (const auto& entry : entries) {
    if (entry.mirrorOf != 0) continue;
    width = std::max(width, entry.rootRect.right());
    height = std::max(height, entry.rootRect.bottom());
  }
  if (width > maximum.width || height > maximum.height) return DisplayError::exceedsMaximumRoot;
  *root = {static_cast<std::int32_t>(std::max<std::int64_t>(width, 1)),
           static_cast<std::int32_t>(std::max<std::int64_t>(height, 1))};
  return DisplayError::none;
}

}  // namespace qv::display
