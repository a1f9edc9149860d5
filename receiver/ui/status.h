#pragma once
// The status screen with its sender picker and PIN pad: state, drawing into a BGRA bitmap (redrawn only
// when something shown changes), and the window events that act on it. Texts come from the caller's
// language-table lookup. Main thread only.

#include <cstddef>
#include <cstdint>

// Action bits for the main loop.
inline constexpr std::uint32_t KX_ACTION_QUIT = 1;
inline constexpr std::uint32_t KX_ACTION_CYCLE_LANGUAGE = 2;
inline constexpr std::uint32_t KX_ACTION_CONNECT = 4;
inline constexpr std::uint32_t KX_ACTION_TAKE_PICKED_SENDER = 8;
inline constexpr std::uint32_t KX_ACTION_NEXT_SENDER = 16;
inline constexpr std::uint32_t KX_ACTION_PREVIOUS_SENDER = 32;

inline constexpr int KX_PICKER_MAX_ENTRIES = 16;
inline constexpr int KX_PIN_DIGITS = 6;

struct kx_sender_picker_entry {
  char name[96];
  char address[64];
  std::int32_t paired;
  std::int32_t busy;
};

// The language-table text of a key (never null for a key).
using kx_text_lookup = const char* (*)(void* user, const char* key);

// The seven texts main hands over; a null one takes its default key (the permissions text: empty).
struct kx_status_texts {
  const char* address = nullptr;
  const char* status = nullptr;
  const char* sender = nullptr;
  const char* panel = nullptr;
  const char* mode = nullptr;
  const char* language = nullptr;
  const char* permissions = nullptr;
};

// A drawn bitmap (Cairo ARGB32: BGRA bytes, premultiplied) and the hash of what it shows.
struct kx_status_bitmap {
  const std::uint8_t* pixels;
  int stride;
  int width;
  int height;
  std::uint64_t revision;
};

struct kx_status;

kx_status* kx_status_create(kx_text_lookup text, void* user);
void kx_status_destroy(kx_status* st);

// "zh…" draws with the Chinese families; part of what is shown.
void kx_status_set_language(kx_status* st, const char* code);
void kx_status_set_sender_picker(kx_status* st, const kx_sender_picker_entry* entries, int count, int chosen);
// The index picked in the list (-1: automatic choice).
int kx_status_take_selected_sender_index(const kx_status* st);
void kx_status_set_connect_request_pending(kx_status* st, int pending);
void kx_status_set_ip_label_key(kx_status* st, const char* key);
void kx_status_set_display_notice(kx_status* st, const char* line1, const char* line2);
// Copies the typed PIN (at most 6 digits) into a 7-byte buffer.
void kx_status_get_entered_pin(const kx_status* st, char out[KX_PIN_DIGITS + 1]);
void kx_status_clear_entered_pin(kx_status* st);
// Appends the text's digits in order, up to 6 in total; every other character is skipped.
void kx_status_append_pin_digits(kx_status* st, const char* text);
// The PIN field exists while the chosen entry exists and is not paired.
int kx_status_pin_field_shown(const kx_status* st);

// The status screen for an output of width x height pixels (980 x 620 when not positive). The bitmap is
// redrawn only when its content hash changed; 0 or -1.
int kx_status_render(kx_status* st, const kx_status_texts& texts, int width, int height, kx_status_bitmap* out);
// The connecting splash (without its spinner, which the presenter draws each frame); 0 or -1.
int kx_status_render_splash(kx_status* st, int width, int height, kx_status_bitmap* out);
// "Quorvastine Receiver 1.1.5 — address — status" for the window title.
void kx_status_window_title(const kx_status* st, const kx_status_texts& texts, char* out, std::size_t size);
