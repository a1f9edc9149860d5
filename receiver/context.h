#pragma once
// The receiver's one context record: created once by main, passed to every handler and callback.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "receiver/addresses.h"
#include "receiver/framing.h"
#include "receiver/profile.h"
#include "receiver/sec_session.h"
#include "receiver/sec_store.h"
#include "receiver/sendq.h"
#include "receiver/window.h"

inline constexpr std::uint64_t KX_IDLE_LIMIT_MS = 10000;
inline constexpr std::uint64_t KX_HANDSHAKE_LIMIT_MS = 10000;
inline constexpr std::uint64_t KX_SLEEP_NOTICE_WINDOW_MS = 5000;
inline constexpr std::uint64_t KX_REFRESH_PERIOD_MS = 1000;
inline constexpr std::uint64_t KX_CLIPBOARD_POLL_MS = 100;
inline constexpr std::uint64_t KX_READ_BUDGET_MS = 8;

inline constexpr std::size_t KX_TEXT_CHARS = 128;
inline constexpr std::size_t KX_LANGUAGE_CHARS = 8;
inline constexpr std::size_t KX_CLIPBOARD_MAX_CHARS = 4095;  // Unicode characters, either way
inline constexpr std::size_t KX_CLIPBOARD_MAX_BYTES = KX_CLIPBOARD_MAX_CHARS * 4;  // 4 bytes per character at most

inline constexpr const char* KX_INPUT_MODE_OFF = "off";
inline constexpr const char* KX_INPUT_MODE_RECEIVER_MASTER = "receiverMaster";

// Idle-screen notice codes: 1-6 from the sender's teardown reason, 7 sender asleep, 8 sender silent.
inline constexpr int KX_NOTICE_NONE = 0;
inline constexpr int KX_NOTICE_SENDER_SLEEP = 7;
inline constexpr int KX_NOTICE_SENDER_SILENT = 8;

// Monotonic milliseconds; tests substitute a clock of their own.
struct kx_clock {
  std::uint64_t (*now_ms)(void* arg) = nullptr;
  void* arg = nullptr;
};

struct kx_receiver_context {
  // Components.
  kx_window window;
  kx_parser parser;
  kx_tx_queue tx;
  kx_sec_store store;
  kx_sec_session sec;
  std::vector<std::uint8_t> decrypt_buf;
  std::vector<std::uint8_t> encrypt_buf;

  // Sockets.
  int listen_fd = -1;
  int client_fd = -1;
  int port = 0;

  // Time.
  kx_clock clock;

  // Session flags and times.
  std::uint64_t last_rx_ms = 0;
  std::uint64_t accept_ms = 0;
  std::uint64_t last_sleep_notice_ms = 0;
  int notice_code = KX_NOTICE_NONE;
  bool closing = false;
  bool picture_shown = false;
  bool session_hello = false;

  // Timers.
  std::uint64_t last_refresh_ms = 0;
  bool refresh_due = true;
  std::uint64_t last_clipboard_poll_ms = 0;

  // Desktop scaling of the window's display.
  kx_receiver_scaling scaling{};

  // Addresses and identity.
  kx_link_addresses addresses;
  char receiver_id[64] = {};
  char instance_name[128] = {};

  // Where "settings.json" lives.
  std::string settings_folder;

  // Screen texts.
  char host_label[KX_TEXT_CHARS] = {};
  char address_label_key[48] = {};
  char status_text[KX_TEXT_CHARS] = {};
  char sender_name[KX_TEXT_CHARS] = {};
  char waiting_text[KX_TEXT_CHARS] = {};
  char mode_text[KX_TEXT_CHARS] = {};
  char panel_text[KX_TEXT_CHARS] = {};
  char notice_lines[2][KX_TEXT_CHARS] = {};
  char trust_warning[KX_TEXT_CHARS] = {};  // set while the last pairing could not be saved
  char language_pref[KX_LANGUAGE_CHARS] = "auto";
  char sender_language[KX_LANGUAGE_CHARS] = {};
  char language_line[96] = {};

  // Input and clipboard.
  char input_mode[32] = "off";
  char last_clipboard[KX_CLIPBOARD_MAX_BYTES + 1] = {};

  // Packet types whose module this build lacks, each logged once per session.
  std::bitset<256> absent_module_logged;
};

std::uint64_t kx_receiver_now(const kx_receiver_context* ctx);
