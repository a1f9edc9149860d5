#pragma once
// The status screen's record, shared by its state, drawing and event files.

#include <cairo.h>

#include <cstdint>
#include <string>

#include "receiver/ui/status.h"

struct kx_status {
  kx_text_lookup text = nullptr;
  void* user = nullptr;
  std::string language;
  kx_sender_picker_entry entries[KX_PICKER_MAX_ENTRIES] = {};
  int count = 0;
  int chosen = -1;
  int selected_to_take = -1;
  bool list_open = false;
  int hovered_row = -1;
  bool picker_hover = false;
  char pin[KX_PIN_DIGITS + 1] = {};
  bool pin_focus = false;
  bool pin_hover = false;
  bool start_hover = false;
  bool request_pending = false;
  std::string label_key = "receiver.ui.ip_thunderbolt_bridge";
  std::string notice1;
  std::string notice2;
  cairo_surface_t* surface = nullptr;
  std::uint64_t drawn_hash = 0;
  bool drawn_splash = false;
};

// The key's text through the caller's lookup.
inline std::string kx_status_text(const kx_status* st, const char* key) {
  const char* t = st->text(st->user, key);
  return t != nullptr ? t : "";
}
