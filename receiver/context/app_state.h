#pragma once
// The application's rooms in the receiver context: the loop, the settings and who this receiver is.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr const char* KX_PREFS_DOMAIN = "com.quorvastine.receiver";

inline constexpr const char* KX_LANGUAGE_AUTO = "auto";
inline constexpr std::size_t KX_LANGUAGE_CHARS = 8;

// The once-a-second refresh of scaling and addresses.
struct kx_loop_state {
  std::uint64_t last_refresh_ms = 0;
  bool refresh_due = true;
  bool quit_requested = false;  // the status-bar menu's Quit
};

struct kx_settings_state {
  std::string folder;  // where "settings.json" lives
  char language_pref[KX_LANGUAGE_CHARS] = "auto";
};

// Who this receiver is to senders.
struct kx_receiver_identity {
  char receiver_id[64] = {};
  char instance_name[128] = {};
  int folder_lock_fd = -1;  // held while this receiver runs on its data folder
};
