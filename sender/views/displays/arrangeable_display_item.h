#pragma once
// One display as the arrangement card draws it.

#include <cstdint>
#include <string>

#include "sender/display/display_arrangement_math.h"

struct KZArrangeableDisplayItem {
  // "display-<ID>" for a display of this machine, "virtual" for the live virtual display,
  // "virtual-preview" for the virtual display that does not exist yet.
  std::string id;
  std::uint32_t displayID = 0;  // 0 for the preview
  std::string name;
  KZRect bounds;  // global display space
  bool isMain = false;
  bool isVirtualQuorvastine = false;
  bool operator==(const KZArrangeableDisplayItem&) const = default;
};
