#include "receiver/ui/status.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "receiver/log/log.h"
#include "receiver/ui/splash_paint.h"
#include "receiver/ui/status_paint.h"
#include "receiver/ui/status_state.h"

namespace {

constexpr int kDefaultWidth = 980;
constexpr int kDefaultHeight = 620;
constexpr const char* kVersion = "1.1.5";

struct hasher {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void text(const std::string& s) { bytes(s.c_str(), s.size() + 1); }
  template <typename T>
  void value(const T& v) { bytes(&v, sizeof v); }
};

std::string or_default(const kx_status* st, const char* text, const char* key) {
  if (text != nullptr) return text;
  return key != nullptr ? kx_status_text(st, key) : std::string();
}

kx_status_resolved resolve(const kx_status* st, const kx_status_texts& t) {
  return {or_default(st, t.address, "receiver.network.not_detected"),
          or_default(st, t.status, "receiver.status.waiting_for_sender"),
          or_default(st, t.sender, "receiver.status.waiting"),
          or_default(st, t.panel, "receiver.panel.unknown"),
          or_default(st, t.mode, "receiver.mode.default"),
          or_default(st, t.language, "receiver.language.auto"),
          or_default(st, t.permissions, nullptr)};
}

std::uint64_t content_hash(const kx_status* st, const kx_status_resolved& r, int width, int height) {
  hasher h;
  for (const std::string* s : {&r.address, &r.status, &r.sender, &r.panel, &r.mode, &r.language, &r.permissions,
                               &st->language, &st->label_key, &st->notice1, &st->notice2}) {
    h.text(*s);
  }
  h.bytes(st->entries, sizeof st->entries[0] * static_cast<std::size_t>(st->count));
  for (int v : {width, height, st->count, st->chosen, st->hovered_row, int{st->list_open}, int{st->picker_hover},
                int{st->pin_focus}, int{st->pin_hover}, int{st->start_hover}, int{st->request_pending}}) {
    h.value(v);
  }
  h.text(st->pin);
  return h.h;
}

int ensure_surface(kx_status* st, int width, int height) {
  if (st->surface != nullptr && cairo_image_surface_get_width(st->surface) == width &&
      cairo_image_surface_get_height(st->surface) == height) {
    return 0;
  }
  if (st->surface != nullptr) cairo_surface_destroy(st->surface);
  st->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(st->surface) == CAIRO_STATUS_SUCCESS) return 0;
  kx_log_error(KX_LOG_DISP, "status bitmap %dx%d: %s", width, height,
               cairo_status_to_string(cairo_surface_status(st->surface)));
  cairo_surface_destroy(st->surface);
  st->surface = nullptr;
  return -1;
}

void export_bitmap(const kx_status* st, kx_status_bitmap* out) {
  cairo_surface_flush(st->surface);
  *out = kx_status_bitmap{cairo_image_surface_get_data(st->surface), cairo_image_surface_get_stride(st->surface),
                          cairo_image_surface_get_width(st->surface), cairo_image_surface_get_height(st->surface),
                          st->drawn_hash};
}

void fix_size(int* width, int* height) {
  if (*width <= 0 || *height <= 0) {
    *width = kDefaultWidth;
    *height = kDefaultHeight;
  }
}

}  // namespace

kx_status* kx_status_create(kx_text_lookup text, void* user) {
  if (text == nullptr) return nullptr;
  auto* st = new kx_status;
  st->text = text;
  st->user = user;
  return st;
}

void kx_status_destroy(kx_status* st) {
  if (st == nullptr) return;
  if (st->surface != nullptr) cairo_surface_destroy(st->surface);
  delete st;
}

void kx_status_set_language(kx_status* st, const char* code) { st->language = code != nullptr ? code : ""; }

void kx_status_set_sender_picker(kx_status* st, const kx_sender_picker_entry* entries, int count, int chosen) {
  count = std::clamp(count, 0, KX_PICKER_MAX_ENTRIES);
  if (chosen < 0 || chosen >= count) chosen = -1;
  const bool same_entries =
      entries == nullptr || std::memcmp(st->entries, entries, sizeof st->entries[0] * static_cast<std::size_t>(count)) == 0;
  if (count == st->count && chosen == st->chosen && same_entries) return;
  st->count = count;
  if (entries != nullptr && count > 0) std::memcpy(st->entries, entries, sizeof st->entries[0] * static_cast<std::size_t>(count));
  st->chosen = chosen;
  if (chosen < 0 || st->entries[chosen].paired != 0) st->pin_focus = false;
}

int kx_status_take_selected_sender_index(const kx_status* st) { return st != nullptr ? st->selected_to_take : -1; }

void kx_status_set_connect_request_pending(kx_status* st, int pending) { st->request_pending = pending != 0; }

void kx_status_set_ip_label_key(kx_status* st, const char* key) {
  st->label_key.assign(key != nullptr ? key : "", 0, 63);
}

void kx_status_set_display_notice(kx_status* st, const char* line1, const char* line2) {
  st->notice1.assign(line1 != nullptr ? line1 : "", 0, 255);
  st->notice2.assign(line2 != nullptr ? line2 : "", 0, 255);
}

void kx_status_get_entered_pin(const kx_status* st, char out[KX_PIN_DIGITS + 1]) {
  std::snprintf(out, KX_PIN_DIGITS + 1, "%s", st != nullptr ? st->pin : "");
}

void kx_status_clear_entered_pin(kx_status* st) {
  st->pin[0] = '\0';
  st->pin_focus = false;
}

void kx_status_append_pin_digits(kx_status* st, const char* text) {
  std::size_t n = std::strlen(st->pin);
  for (const char* c = text; c != nullptr && *c != '\0' && n < KX_PIN_DIGITS; ++c) {
    if (*c >= '0' && *c <= '9') st->pin[n++] = *c;
  }
  st->pin[n] = '\0';
}

int kx_status_pin_field_shown(const kx_status* st) {
  return st->chosen >= 0 && st->chosen < st->count && st->entries[st->chosen].paired == 0 ? 1 : 0;
}

int kx_status_render(kx_status* st, const kx_status_texts& texts, int width, int height, kx_status_bitmap* out) {
  fix_size(&width, &height);
  const kx_status_resolved resolved = resolve(st, texts);
  const std::uint64_t hash = content_hash(st, resolved, width, height);
  if (st->surface != nullptr && !st->drawn_splash && hash == st->drawn_hash) {
    export_bitmap(st, out);
    return 0;
  }
  if (ensure_surface(st, width, height) != 0) return -1;
  cairo_t* cr = cairo_create(st->surface);
  kx_status_paint_screen(cr, st, resolved, width, height);
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  if (drawn != CAIRO_STATUS_SUCCESS) {
    kx_log_error(KX_LOG_DISP, "status drawing: %s", cairo_status_to_string(drawn));
    return -1;
  }
  st->drawn_hash = hash;
  st->drawn_splash = false;
  export_bitmap(st, out);
  return 0;
}

int kx_status_render_splash(kx_status* st, int width, int height, kx_status_bitmap* out) {
  fix_size(&width, &height);
  hasher h;
  h.text("splash");
  h.text(st->language);
  h.value(width);
  h.value(height);
  if (st->surface != nullptr && st->drawn_splash && h.h == st->drawn_hash) {
    export_bitmap(st, out);
    return 0;
  }
  if (ensure_surface(st, width, height) != 0) return -1;
  cairo_t* cr = cairo_create(st->surface);
  kx_splash_paint(cr, st, width, height);
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  if (drawn != CAIRO_STATUS_SUCCESS) return -1;
  st->drawn_hash = h.h;
  st->drawn_splash = true;
  export_bitmap(st, out);
  return 0;
}

void kx_status_window_title(const kx_status* st, const kx_status_texts& texts, char* out, std::size_t size) {
  const kx_status_resolved r = resolve(st, texts);
  std::snprintf(out, size, "Quorvastine Receiver %s — %s — %s", kVersion, r.address.c_str(), r.status.c_str());
}
