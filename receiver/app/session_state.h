#pragma once
// The session's room in the receiver context: what the sender said and what it asked for.

#include <cstdint>

inline constexpr const char* KX_INPUT_MODE_OFF = "off";
inline constexpr const char* KX_INPUT_MODE_RECEIVER_MASTER = "receiverMaster";

// Idle-screen notice codes: 1-6 from the sender's teardown reason, 7 sender asleep, 8 sender silent.
inline constexpr int KX_NOTICE_NONE = 0;
inline constexpr int KX_NOTICE_SENDER_SLEEP = 7;
inline constexpr int KX_NOTICE_SENDER_SILENT = 8;

struct kx_session_state {
  std::uint64_t last_sleep_notice_ms = 0;
  int notice_code = KX_NOTICE_NONE;
  bool picture_shown = false;
  bool hello_received = false;
  char input_mode[32] = "off";
  bool bad_cursor_image_logged = false;
};
