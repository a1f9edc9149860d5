#pragma once
// Which physical display a session captures when its virtual display fails, and the pauses between the
// attempts to recover an interrupted capture.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/capture/frame_source.h"

namespace KXVirtualDisplayFallbackPolicy {

inline constexpr std::array<double, 4> recoveryRetryDelaysSeconds = {0.4, 0.8, 1.5, 2.5};

// A stream that lost its display or its display server can be rebuilt in place; other stops cannot.
bool isRecoverableStreamError(const qv::capture::StreamError& error);

// The main display when online, else the first non-zero online display; none when nothing is online.
std::optional<std::uint32_t> fallbackDisplayID(std::uint32_t mainDisplayID,
                                               const std::vector<std::uint32_t>& onlineDisplayIDs);

}  // namespace KXVirtualDisplayFallbackPolicy
