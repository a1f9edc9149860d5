#include "receiver/ui/status_paint.h"

#include <cairo.h>

#include <cstdio>
#include <cstring>

#include "receiver/ui/paint.h"
#include "receiver/ui/status_layout.h"
#include "receiver/ui/status_state.h"

namespace {

using F = kx_paint_font;

constexpr const char* kVersion = "1.1.5";
constexpr const char* kBuild = "20261211134738";
constexpr kx_paint_rgba kLabel{0.54, 0.62, 0.76};
constexpr kx_paint_rgba kValue{0.94, 0.96, 0.99};
constexpr kx_paint_rgba kWhite{0.95, 0.97, 1};
constexpr kx_paint_rgba kBusy{0.96, 0.72, 0.25};
constexpr kx_paint_rgba kFree{0.3, 0.88, 0.56};
constexpr kx_paint_rgba kBadge{0.42, 0.9, 0.62};
constexpr kx_paint_rgba kBorder{0.28, 0.32, 0.4};

struct painter {
  cairo_t* cr;
  const kx_status* st;
  kx_paint_style style;
  kx_status_layout l;

  std::string text(const char* key) const { return kx_status_text(st, key); }
  void draw(F f, double size, kx_paint_rgba c, double x, double y, const std::string& s) const {
    kx_paint_text(cr, style, f, size, c, x, y, s);
  }
  std::string fit(F f, double size, const std::string& s, double width) const {
    return kx_paint_truncate_to_width(cr, style, f, size, s, width);
  }
  void dot(double x, double y, double d, kx_paint_rgba c) const {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_arc(cr, x + d / 2, y + d / 2, d / 2, 0, 2 * 3.141592653589793);
    cairo_fill(cr);
  }
};

// The largest size from `largest` down by `step` to `smallest` whose width fits, else `fallback`.
double fitting_size(const painter& p, F f, const std::string& s, double width, double largest, double smallest,
                    double step, double fallback) {
  for (double size = largest; size >= smallest - 1e-9; size -= step) {
    if (kx_paint_text_width(p.cr, p.style, f, size, s) <= width) return size;
  }
  return fallback;
}

void paint_frame(const painter& p) {
  const kx_status_layout& l = p.l;
  kx_paint_fill_rect(p.cr, 0, 0, l.width, l.height, {0.06, 0.07, 0.09});
  kx_paint_fill_rect(p.cr, 48, 52, l.width - 96, l.height - 104, {0.11, 0.12, 0.15});
  kx_paint_fill_rect(p.cr, 48, 150, l.width - 96, 2, {0.22, 0.24, 0.29});
  p.draw(F::bold, 28, {0.95, 0.97, 1}, 72, 84, p.text("receiver.ui.title"));
  p.draw(F::regular, 17, {0.72, 0.76, 0.84}, 72, 118, p.text("receiver.ui.subtitle"));
  p.draw(F::mono_bold, 17, {0.64, 0.69, 0.78}, l.width - 220, 82, kVersion);
  p.draw(F::mono, 13, {0.53, 0.57, 0.66}, l.width - 220, 114, kBuild);
}

void paint_address(const painter& p, const std::string& address) {
  p.draw(F::bold, 15, {0.54, 0.62, 0.76}, 72, 176, p.text(p.st->label_key.c_str()));
  const double width = p.l.picker_x - 92;
  const double size = fitting_size(p, F::mono_bold, address, width, 34, 18, 2, 16);
  p.draw(F::mono_bold, size, {0.43, 0.93, 0.6}, 72, 218, p.fit(F::mono_bold, size, address, width));
}

void paint_picker(const painter& p) {
  const kx_status* st = p.st;
  const double k = p.l.picker_x;
  const double kw = p.l.picker_width;
  p.draw(F::bold, 13, kLabel, k + 2, 176, p.text("receiver.ui.target_mac"));
  if (st->list_open || st->picker_hover) {
    kx_paint_fill_rounded_rect(p.cr, k, 184, kw, 54, 12, {0.17, 0.2, 0.26});
    kx_paint_stroke_rounded_rect(p.cr, k + 1, 185, kw - 2, 52, 11, 1.5, {0.36, 0.84, 0.58, 0.95});
  } else {
    kx_paint_fill_rounded_rect(p.cr, k, 184, kw, 54, 12, {0.15, 0.17, 0.22});
    kx_paint_stroke_rounded_rect(p.cr, k, 184, kw, 54, 12, 1, kBorder);
  }
  if (st->chosen >= 0) {
    const kx_sender_picker_entry& e = st->entries[st->chosen];
    p.dot(k + 13, 206, 10, e.busy != 0 ? kBusy : kFree);
    p.draw(F::regular, 16, kWhite, k + 32, 217, p.fit(F::regular, 16, e.name, kw - 32 - (e.paired != 0 ? 84 : 34)));
    if (e.paired != 0) {
      kx_paint_text_right(p.cr, p.style, F::regular, 12, kBadge, k + kw - 28, 215.5, p.text("receiver.ui.paired_badge"));
    }
  } else {
    p.dot(k + 13.5, 206.5, 9, {0.5, 0.56, 0.66, 0.9});
    const char* key = st->count > 0 ? "receiver.ui.target_auto" : "receiver.ui.target_searching";
    p.draw(F::regular, 16, {0.76, 0.8, 0.88}, k + 32, 217, p.fit(F::regular, 16, p.text(key), kw - 66));
  }
  p.draw(F::mono_bold, 14, {0.62, 0.68, 0.78}, k + kw - 22, 216, st->list_open ? "^" : "v");
  p.draw(F::regular, 12, {0.54, 0.61, 0.72}, k + 2, 257, p.text("receiver.ui.target_switch_hint"));
}

std::string pin_text(const kx_status* st) {
  const std::size_t n = std::strlen(st->pin);
  const char* caret = st->pin_focus && n < KX_PIN_DIGITS ? "|" : "";
  char out[16];
  if (n > 3) {
    std::snprintf(out, sizeof out, "%.3s %s%s", st->pin, st->pin + 3, caret);
  } else {
    std::snprintf(out, sizeof out, "%s%s", st->pin, caret);
  }
  return out;
}

void paint_pin_field(const painter& p) {
  const kx_status* st = p.st;
  const double x = p.l.pin_x;
  const double w = p.l.pin_width;
  p.draw(F::bold, 13, kLabel, x + 2, 176, p.text("receiver.ui.pairing_pin_label"));
  if (st->pin_focus) {
    kx_paint_fill_rounded_rect(p.cr, x, 184, w, 54, 12, {0.14, 0.18, 0.25});
    kx_paint_stroke_rounded_rect(p.cr, x + 1, 185, w - 2, 52, 11, 2, {0.36, 0.88, 0.6});
  } else if (st->pin_hover) {
    kx_paint_fill_rounded_rect(p.cr, x, 184, w, 54, 12, {0.16, 0.19, 0.24});
    kx_paint_stroke_rounded_rect(p.cr, x, 184, w, 54, 12, 1.5, {0.38, 0.44, 0.56});
  } else {
    kx_paint_fill_rounded_rect(p.cr, x, 184, w, 54, 12, {0.13, 0.15, 0.2});
    kx_paint_stroke_rounded_rect(p.cr, x, 184, w, 54, 12, 1, kBorder);
  }
  const double centre = x + w / 2;
  if (st->pin[0] != '\0') {
    kx_paint_text_centered(p.cr, p.style, F::mono_bold, 19, {0.96, 0.98, 1}, centre, 218, pin_text(st));
  } else if (st->pin_focus) {
    kx_paint_text_centered(p.cr, p.style, F::mono_bold, 19, kBadge, centre, 216.5, "|");
  } else {
    kx_paint_text_centered(p.cr, p.style, F::regular, 14, {0.48, 0.54, 0.64}, centre, 216.5,
                           p.text("receiver.ui.pairing_pin_placeholder"));
  }
}

void paint_start_button(const painter& p) {
  const kx_status* st = p.st;
  const double a = p.l.start_x;
  const double b = p.l.start_width;
  const double centre = a + b / 2;
  if (st->request_pending) {
    kx_paint_fill_rounded_rect(p.cr, a, 184, b, 54, 14, {0.14, 0.42, 0.34});
    kx_paint_stroke_rounded_rect(p.cr, a + 1, 185, b - 2, 52, 13, 2, {0.38, 0.9, 0.62, 0.95});
    kx_paint_text_centered(p.cr, p.style, F::bold, 18, {0.93, 0.99, 0.96}, centre, 217.5,
                           p.text("receiver.ui.request_sent"));
  } else {
    kx_paint_fill_rounded_rect(p.cr, a, 184, b, 54, 14, st->start_hover ? kx_paint_rgba{0.25, 0.8, 0.51}
                                                                        : kx_paint_rgba{0.19, 0.68, 0.43});
    const bool pair = p.l.pin_shown && std::strlen(st->pin) == KX_PIN_DIGITS;
    kx_paint_text_centered(p.cr, p.style, F::bold, 18,
                           st->start_hover ? kx_paint_rgba{0.04, 0.08, 0.06} : kx_paint_rgba{0.97, 0.99, 0.98}, centre,
                           217.5, p.text(pair ? "receiver.ui.pair_and_start" : "receiver.ui.start_display"));
  }
  kx_paint_text_centered(p.cr, p.style, F::regular, 12, {0.58, 0.65, 0.76}, centre, 257,
                         p.text("receiver.ui.start_shortcut_hint"));
}

void paint_cards(const painter& p, const kx_status_resolved& t) {
  const double cw = (p.l.inner_width - 28) / 2;
  const double right = 100 + cw;
  kx_paint_fill_rect(p.cr, 72, 302, cw, 194, {0.14, 0.15, 0.19});
  kx_paint_fill_rect(p.cr, right, 302, cw, 194, {0.14, 0.15, 0.19});
  kx_paint_fill_rect(p.cr, 72, 524, p.l.inner_width, 150, {0.14, 0.15, 0.19});
  p.draw(F::bold, 15, kLabel, 92, 336, p.text("receiver.ui.status"));
  p.draw(F::regular, 22, kValue, 92, 370, t.status);
  p.draw(F::bold, 14, kLabel, 92, 420, p.text("receiver.ui.sender"));
  p.draw(F::regular, 20, kValue, 92, 450, t.sender);
  p.draw(F::bold, 15, kLabel, right + 20, 336, p.text("receiver.ui.display"));
  p.draw(F::mono, 20, kValue, right + 20, 370, t.panel);
  p.draw(F::bold, 14, kLabel, right + 20, 420, p.text("receiver.ui.stream_profile"));
  p.draw(F::mono, 20, kValue, right + 20, 450, t.mode);
  p.draw(F::bold, 15, kLabel, 92, 556, p.text("receiver.ui.language"));
  p.draw(F::regular, 20, kValue, 92, 588, t.language);
  p.draw(F::bold, 15, kLabel, 92, 626, p.text("receiver.ui.permissions"));
  p.draw(F::regular, 20, kValue, 92, 658, t.permissions);
}

void paint_notices_and_help(const painter& p) {
  const double h = p.l.height;
  const std::string* notices[] = {&p.st->notice1, &p.st->notice2};
  for (int i = 0; i < 2; ++i) {
    if (notices[i]->empty()) continue;
    const double size = fitting_size(p, F::regular, *notices[i], p.l.inner_width, 16, 11.5, 0.5, 11);
    p.draw(F::regular, size, {1, 0.76, 0.3}, 72, h - 196 + 26 * i, *notices[i]);
  }
  const char* help[] = {"receiver.ui.help_1", "receiver.ui.help_2", "receiver.ui.help_4"};
  for (int i = 0; i < 3; ++i) p.draw(F::regular, 17, {0.76, 0.8, 0.88}, 72, h - 138 + 30 * i, p.text(help[i]));
}

void paint_list_row(const painter& p, int row, double top) {
  const kx_status* st = p.st;
  const double k = p.l.picker_x;
  const double q = p.l.list_width;
  const bool automatic = row == st->count;
  const bool selected = automatic ? st->chosen < 0 : row == st->chosen;
  if (row == st->hovered_row) {
    kx_paint_fill_rounded_rect(p.cr, k + 6, top, q - 12, 42, 8, {0.22, 0.27, 0.36});
  } else if (selected) {
    kx_paint_fill_rounded_rect(p.cr, k + 6, top, q - 12, 42, 8, {0.16, 0.28, 0.24});
  }
  const double centre = top + 21;
  if (automatic) {
    p.dot(k + 18, centre - 4, 8, {0.52, 0.58, 0.68, 0.9});
    p.draw(F::regular, 15, {0.8, 0.84, 0.92}, k + 34, top + 26.5, p.text("receiver.ui.target_auto"));
  } else {
    const kx_sender_picker_entry& e = st->entries[row];
    p.dot(k + 17.5, centre - 4.5, 9, e.busy != 0 ? kBusy : kFree);
    std::string label = e.name;
    if (e.address[0] != '\0') label += std::string("  (") + e.address + ")";
    p.draw(F::regular, 15, kWhite, k + 34, top + 26.5, p.fit(F::regular, 15, label, q - 42 - (e.paired != 0 ? 88 : 28)));
    if (e.paired != 0) {
      kx_paint_text_right(p.cr, p.style, F::regular, 12, kBadge, k + q - 34, top + 25.5, p.text("receiver.ui.paired_badge"));
    }
  }
  if (selected) p.draw(F::mono_bold, 16, {0.42, 0.93, 0.62}, k + q - 24, top + 27, "*");
}

void paint_list(const painter& p) {
  const double k = p.l.picker_x;
  const double q = p.l.list_width;
  const double h = p.l.list_height;
  kx_paint_fill_rounded_rect(p.cr, k - 4, 242, q + 8, h + 10, 14, {0, 0, 0, 0.42});
  kx_paint_fill_rounded_rect(p.cr, k, KX_STATUS_LIST_TOP, q, h, 12, {0.14, 0.16, 0.21, 0.99});
  kx_paint_stroke_rounded_rect(p.cr, k + 1, 245, q - 2, h - 2, 11, 1.5, {0.34, 0.4, 0.5});
  for (int row = 0; row < p.l.list_rows; ++row) {
    paint_list_row(p, row, KX_STATUS_LIST_ROW_TOP + KX_STATUS_LIST_ROW_PITCH * row);
  }
}

}  // namespace

void kx_status_paint_screen(cairo_t* cr, const kx_status* st, const kx_status_resolved& texts, int width, int height) {
  const bool pin_shown = kx_status_pin_field_shown(st) != 0;
  const painter p{cr, st, kx_paint_style{st->language.rfind("zh", 0) == 0},
                  kx_status_layout_compute(width, height, pin_shown, st->count)};
  cairo_scale(cr, p.l.scale, p.l.scale);
  paint_frame(p);
  paint_address(p, texts.address);
  paint_picker(p);
  if (pin_shown) paint_pin_field(p);
  paint_start_button(p);
  paint_cards(p, texts);
  paint_notices_and_help(p);
  if (st->list_open) paint_list(p);
}
