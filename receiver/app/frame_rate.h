#pragma once
// Frames presented and the decode worker's decoded and skipped counts, reported once a second.

#include <cstdint>

inline constexpr std::uint64_t KX_FRAME_RATE_PERIOD_MS = 1000;

struct kx_frame_rate {
  std::uint64_t presented = 0;
  std::uint64_t decoded = 0;
  std::uint64_t skipped = 0;
  // The totals at the last report, and its time.
  std::uint64_t presented_at_report = 0;
  std::uint64_t decoded_at_report = 0;
  std::uint64_t skipped_at_report = 0;
  std::uint64_t report_ms = 0;
};

// The clock starts now.
void kx_frame_rate_start(kx_frame_rate* fr, std::uint64_t now_ms);
// At least a second after the last report: "[main] N fps (decoded D, skipped S stale)" when frames were
// skipped in that second, else "[main] N fps" when frames were presented.
void kx_frame_rate_report(kx_frame_rate* fr, std::uint64_t now_ms);
