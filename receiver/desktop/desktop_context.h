#pragma once
// The own-desktop module's room in the receiver context.

#include <cstdint>

#include "platform/pixelbuffer/pixel_buffer.h"
#include "platform/privacy/media_access.h"
#include "receiver/desktop/own_desktop.h"

inline constexpr std::uint64_t KX_PROMPT_WAIT_MS = 120000;
inline constexpr std::uint64_t KX_PROMPT_POLL_MS = 250;

struct kx_desktop_context {
  bool shown = false;
  int reason = 0;  // KX_OWN_DESKTOP_REASON_*
  std::uint64_t prompt_started_ms = 0;
  std::uint64_t last_prompt_poll_ms = 0;
  bool show_app_at_hello = false;
  qv::pixel::PixelBufferRef pending_frame;  // the newest picture, kept while the own desktop is shown
  int pending_full_range = 0;
  kx_own_desktop_triggers triggers;
  const qv::privacy::MediaAccess* media = &qv::privacy::systemMediaAccess();
};
