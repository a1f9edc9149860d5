#pragma once
// The session library's rooms in the receiver context: what the sender said and asked for, the waiting
// unauthenticated connections, the clipboard sent back and the frame counts.

#include <cstddef>
#include <cstdint>

#include "receiver/link/framing.h"
#include "receiver/link/tx_queue.h"
#include "receiver/secure/sec_session.h"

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

inline constexpr std::size_t KX_PREAUTH_MAX_CONNECTIONS = 8;
inline constexpr std::size_t KX_PREAUTH_MAX_PER_PEER = 2;
// A connection that has sent nothing this long after accept is closed.
inline constexpr std::uint64_t KX_PREAUTH_SILENCE_LIMIT_MS = 2000;
// A full pool makes room by closing the connection idle longest without a handshake message, once it has
// idled this long: a sender answers the hello within a round trip, so a connection is never closed
// before it could have answered.
inline constexpr std::uint64_t KX_PREAUTH_EVICT_AFTER_MS = 20;

// One waiting connection with its own parser, send queue and handshake state. The PIN and its lockout
// are the receiver's, not the connection's: they live in the context's secure session only.
struct kx_pending_connection {
  int fd = -1;
  std::uint32_t peer = 0;
  kx_parser parser;
  kx_tx_queue tx;
  kx_sec_session sec;
  std::uint64_t last_rx_ms = 0;
  std::uint64_t accept_ms = 0;
  bool closing = false;
  bool spoke = false;
  bool announced = false;
};

// Why an unauthenticated connection was turned away or closed before its first handshake message.
enum kx_refusal_kind : std::uint8_t {
  KX_REFUSAL_ADDRESS_LIMIT,
  KX_REFUSAL_IDLE,
  KX_REFUSAL_SILENT,
  KX_REFUSAL_TIMED_OUT,
  KX_REFUSAL_ENDED,
  KX_REFUSAL_NO_MEMORY,
  KX_REFUSAL_KIND_COUNT,
};

// Refusals counted since the last line about them.
struct kx_refusal_tally {
  std::uint64_t counts[KX_REFUSAL_KIND_COUNT] = {};
  std::uint64_t last_line_ms = 0;
  bool line_written = false;
};

struct kx_handshake_pool {
  kx_pending_connection slots[KX_PREAUTH_MAX_CONNECTIONS - 1];
  kx_refusal_tally refusals;
};

inline constexpr std::size_t KX_CLIPBOARD_MAX_CHARS = 4095;  // Unicode characters, either way
inline constexpr std::size_t KX_CLIPBOARD_MAX_BYTES = KX_CLIPBOARD_MAX_CHARS * 4;  // 4 bytes per character at most

struct kx_clipboard_state {
  char last_text[KX_CLIPBOARD_MAX_BYTES + 1] = {};  // the last text sent to the sender
  std::uint64_t last_poll_ms = 0;
};

// Frames presented and the decode worker's decoded and skipped counts.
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
