#include "receiver/ui/splash_paint.h"

#include <cairo.h>

#include <algorithm>

#include "receiver/ui/paint.h"
#include "receiver/ui/status_state.h"

void kx_splash_paint(cairo_t* cr, const kx_status* st, int width, int height) {
  const kx_paint_style style{st->language.rfind("zh", 0) == 0};
  const double u = std::min(width, height) / 720.0;
  const double c = width / 2.0;
  const double t = height / 2.0 - 206 * u;
  kx_paint_fill_rect(cr, 0, 0, width, height, {0.035, 0.045, 0.06});
  kx_paint_fill_rounded_rect(cr, c - 300 * u, t - 60 * u, 600 * u, 490 * u, 38 * u, {0.075, 0.09, 0.12});
  const double v = 132 * u;
  const double left = c - v / 2;
  kx_paint_fill_rounded_rect(cr, left, t, v, v, 0.22 * v, {0.13, 0.34, 0.24});
  const double fw = 0.56 * v;
  const double fh = 0.34 * v;
  const double fx = c - fw / 2;
  const double fy = t + 0.25 * v;
  cairo_set_source_rgb(cr, 0.94, 0.98, 0.96);
  cairo_set_line_width(cr, 0.045 * v);
  cairo_rectangle(cr, fx, fy, fw, fh);
  cairo_move_to(cr, c, fy + fh);
  cairo_line_to(cr, c, fy + fh + 0.13 * v);
  cairo_move_to(cr, fx + 0.22 * v, fy + fh + 0.13 * v);
  cairo_line_to(cr, fx + fw - 0.22 * v, fy + fh + 0.13 * v);
  cairo_stroke(cr);
  const double b = t + v;
  kx_paint_text_centered(cr, style, kx_paint_font::bold, 42 * u, {0.95, 0.98, 0.97}, c, b + 74 * u,
                         kx_status_text(st, "common.app_name"));
  kx_paint_text_centered(cr, style, kx_paint_font::mono_bold, 15 * u, {0.4, 0.9, 0.59}, c, b + 104 * u,
                         kx_status_text(st, "receiver.splash.role"));
  kx_paint_text_centered(cr, style, kx_paint_font::regular, 23 * u, {0.93, 0.95, 0.99}, c, b + 166 * u,
                         kx_status_text(st, "receiver.splash.connecting"));
  kx_paint_text_centered(cr, style, kx_paint_font::regular, 17 * u, {0.62, 0.68, 0.77}, c, b + 202 * u,
                         kx_status_text(st, "receiver.splash.waiting_first_frame"));
  kx_paint_text_centered(cr, style, kx_paint_font::mono, 13 * u, {0.4, 0.45, 0.53}, c, b + 310 * u, "1.1.5");
}
