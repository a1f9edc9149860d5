#pragma once
// The screen library's room in the receiver context: the texts the status screen shows.

#include <cstddef>

inline constexpr std::size_t KX_HOST_NAME_MAX = 95;
inline constexpr std::size_t KX_TEXT_CHARS = 128;
// The status text with the PIN or the pairing pause after it.
inline constexpr std::size_t KX_STATUS_LINE_CHARS = 400;

struct kx_screen_texts {
  char host_label[KX_TEXT_CHARS] = {};
  char address_label_key[48] = {};
  char status_text[KX_TEXT_CHARS] = {};
  char sender_name[KX_TEXT_CHARS] = {};
  char waiting_text[KX_TEXT_CHARS] = {};
  char mode_text[KX_TEXT_CHARS] = {};
  char panel_text[KX_TEXT_CHARS] = {};
  char notice_lines[2][KX_TEXT_CHARS] = {};
  char trust_warning[KX_TEXT_CHARS] = {};  // set while the last pairing could not be saved
  char identity_notice[KX_TEXT_CHARS] = {};  // set from a replaced identity key until a sender pairs
  char pairing_paused[256] = {};           // set while a PIN lockout runs, with the time left
  char sender_language[8] = {};
  char language_line[96] = {};
};
