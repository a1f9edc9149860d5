#pragma once
// The receiver's one context record: created once by main, passed to every handler and callback. Each
// module keeps its state in its own sub-record, so a module's room shows what it may touch.

#include <cstdint>

#include "receiver/audio/audio_context.h"
#include "receiver/brightness/brightness_context.h"
#include "receiver/camera/camera_context.h"
#include "receiver/context/app_state.h"
#include "receiver/context/screen_state.h"
#include "receiver/context/session_state.h"
#include "receiver/decode/decode_context.h"
#include "receiver/desktop/desktop_context.h"
#include "receiver/discovery/discovery_context.h"
#include "receiver/input/input_context.h"
#include "receiver/link/link_addresses.h"
#include "receiver/link/link_context.h"
#include "receiver/menu/menu_context.h"
#include "receiver/present/present_context.h"
#include "receiver/profile/profile.h"
#include "receiver/secure/sec_context.h"
#include "receiver/ui/ui_context.h"

inline constexpr std::uint64_t KX_IDLE_LIMIT_MS = 10000;
inline constexpr std::uint64_t KX_HANDSHAKE_LIMIT_MS = 10000;
inline constexpr std::uint64_t KX_SLEEP_NOTICE_WINDOW_MS = 5000;
inline constexpr std::uint64_t KX_READ_BUDGET_MS = 8;

// Monotonic milliseconds; tests substitute a clock of their own.
struct kx_clock {
  std::uint64_t (*now_ms)(void* arg) = nullptr;
  void* arg = nullptr;
};

struct kx_receiver_context {
  kx_clock clock;
  kx_link_context link;
  kx_sec_context sec;
  kx_handshake_pool handshakes;
  kx_profile_context profile;
  kx_decode_context decode;
  kx_present_context present;
  kx_ui_context ui;
  kx_discovery_context discovery;
  kx_input_context input;
  kx_desktop_context desktop;
  kx_link_addresses addresses;
  kx_receiver_identity identity;
  kx_settings_state settings;
  kx_session_state session;
  kx_screen_texts texts;
  kx_clipboard_state clipboard;
  kx_loop_state loop;
  kx_frame_rate frame_rate;
  kx_audio_context audio;
  kx_camera_context camera;
  kx_menu_context menu;
  kx_brightness_context brightness;
};

std::uint64_t kx_context_now(const kx_receiver_context* ctx);
