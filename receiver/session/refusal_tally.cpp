#include "receiver/session/refusal_tally.h"

#include <iterator>

namespace {

// In the order of kx_refusal_kind.
constexpr const char* kKindTexts[] = {
    "over the per-address limit",
    "idle longest in a full pool",
    "silent after accept",
    "no handshake in time",
    "closed before a handshake message",
    "no memory",
};
static_assert(std::size(kKindTexts) == KX_REFUSAL_KIND_COUNT, "one text per kind");

bool due(const kx_refusal_tally* tally, std::uint64_t now_ms) {
  return !tally->line_written || now_ms < tally->last_line_ms ||
         now_ms - tally->last_line_ms >= KX_REFUSAL_LINE_PERIOD_MS;
}

}  // namespace

void kx_refusal_tally_add(kx_refusal_tally* tally, kx_refusal_kind kind) { ++tally->counts[kind]; }

std::string kx_refusal_tally_take_line(kx_refusal_tally* tally, std::uint64_t now_ms) {
  std::uint64_t total = 0;
  for (const std::uint64_t count : tally->counts) total += count;
  if (total == 0 || !due(tally, now_ms)) return {};
  std::string line = "refused " + std::to_string(total) + " unauthenticated connection" + (total == 1 ? "" : "s") +
                     " since the last report:";
  const char* separator = " ";
  for (int kind = 0; kind < KX_REFUSAL_KIND_COUNT; ++kind) {
    if (tally->counts[kind] == 0) continue;
    line += separator + std::to_string(tally->counts[kind]) + " " + kKindTexts[kind];
    separator = ", ";
    tally->counts[kind] = 0;
  }
  tally->last_line_ms = now_ms;
  tally->line_written = true;
  return line;
}
