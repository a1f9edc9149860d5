#include "sender/display/virtual_display_fallback_policy.h"

#include <algorithm>

std::optional<std::uint32_t> KXVirtualDisplayFallbackPolicy::fallbackDisplayID(
    std::uint32_t mainDisplayID, const std::vector<std::uint32_t>& onlineDisplayIDs) {
  const auto begin = onlineDisplayIDs.begin();
  const auto end = onlineDisplayIDs.end();
  if (mainDisplayID != 0 && std::find(begin, end, mainDisplayID) != end) return mainDisplayID;
  const auto first = std::find_if(begin, end, [](std::uint32_t id) { return id != 0; });
  if (first != end) return *first;
  return std::nullopt;
}

bool KXVirtualDisplayFallbackPolicy::isRecoverableStreamError(const qv::capture::StreamError& error) {
  return error.kind == qv::capture::StreamErrorKind::targetGone ||
         error.kind == qv::capture::StreamErrorKind::serverLost;
}
