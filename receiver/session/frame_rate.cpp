#include "receiver/session/frame_rate.h"

#include <cstdio>

void kx_frame_rate_start(kx_frame_rate* fr, std::uint64_t now_ms) {
  *fr = kx_frame_rate{};
  fr->report_ms = now_ms;
}

void kx_frame_rate_report(kx_frame_rate* fr, std::uint64_t now_ms) {
  if (now_ms >= fr->report_ms && now_ms - fr->report_ms < KX_FRAME_RATE_PERIOD_MS) return;
  const auto presented = static_cast<unsigned long long>(fr->presented - fr->presented_at_report);
  const auto decoded = static_cast<unsigned long long>(fr->decoded - fr->decoded_at_report);
  const auto skipped = static_cast<unsigned long long>(fr->skipped - fr->skipped_at_report);
  if (skipped != 0) {
    std::fprintf(stderr, "[main] %llu fps (decoded %llu, skipped %llu stale)\n", presented, decoded, skipped);
  } else if (presented != 0) {
    std::fprintf(stderr, "[main] %llu fps\n", presented);
  }
  fr->presented_at_report = fr->presented;
  fr->decoded_at_report = fr->decoded;
  fr->skipped_at_report = fr->skipped;
  fr->report_ms = now_ms;
}
