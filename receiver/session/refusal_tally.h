#pragma once
// Unauthenticated connections turned away or closed before their first handshake message, counted and
// written as one line a second at most, so that a flood of connections cannot flood the log.

#include <cstdint>
#include <string>

#include "receiver/context/session_state.h"

inline constexpr std::uint64_t KX_REFUSAL_LINE_PERIOD_MS = 1000;

void kx_refusal_tally_add(kx_refusal_tally* tally, kx_refusal_kind kind);
// The line due at `now_ms`, with the counts since the last line (which are cleared); empty when nothing
// was counted or the last line is less than KX_REFUSAL_LINE_PERIOD_MS old.
std::string kx_refusal_tally_take_line(kx_refusal_tally* tally, std::uint64_t now_ms);
