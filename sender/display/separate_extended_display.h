#pragma once
// Where an extended display sits beside the main one, read from the display server.

#include <cstdint>
#include <optional>

#include "platform/display/display_server.h"
#include "sender/display/display_arrangement_math.h"

struct KXSeparateExtendedDisplay {
  KZRect bounds;
  KZRect mainBounds;
};

KZRect kxRectOf(const qv::display::Rect& rect);

// The display's bounds and the main display's, while it is online, neither main nor mirrored, and not
// overlapping the main display; none otherwise (then there is no arrangement of its own to keep).
std::optional<KXSeparateExtendedDisplay> kxSeparateExtendedDisplay(qv::display::DisplayServer& server,
                                                                   std::uint32_t displayID);
