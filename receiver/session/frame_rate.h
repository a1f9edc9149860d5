#pragma once
// Frames presented and the decode worker's decoded and skipped counts, reported once a second.

#include <cstdint>

#include "receiver/context/session_state.h"

inline constexpr std::uint64_t KX_FRAME_RATE_PERIOD_MS = 1000;

// The clock starts now.
void kx_frame_rate_start(kx_frame_rate* fr, std::uint64_t now_ms);
// At least a second after the last report: "[main] N fps (decoded D, skipped S stale)" when frames were
// skipped in that second, else "[main] N fps" when frames were presented.
void kx_frame_rate_report(kx_frame_rate* fr, std::uint64_t now_ms);
