#pragma once
// The display a session's capture takes: its ID and where its picture lies on the screen a grab reads.

#include <cstdint>
#include <optional>

#include "platform/display/display_types.h"

struct KXCaptureDisplay {
  std::uint32_t displayID = 0;                 // 0: nothing to capture
  std::optional<qv::display::Rect> rootRect;  // none while the display is not online
  bool operator==(const KXCaptureDisplay&) const = default;
};
