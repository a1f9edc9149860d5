#include "receiver/ui/paint.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>

namespace {

constexpr double kMinTruncateWidth = 12;
constexpr std::size_t kMaxTruncatedBytes = 155;
constexpr const char* kEllipsis = "...";

const char* family_of(const kx_paint_style& style, kx_paint_font font) {
  if (font == kx_paint_font::mono || font == kx_paint_font::mono_bold) return "Menlo, DejaVu Sans Mono, monospace";
  return style.chinese ? "PingFang SC, WenQuanYi Micro Hei, Noto Sans CJK SC, sans-serif"
                       : "Helvetica, DejaVu Sans, sans-serif";
}

PangoLayout* make_layout(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size,
                         const std::string& text) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  pango_layout_context_changed(layout);
  cairo_font_options_destroy(options);
  PangoFontDescription* desc = pango_font_description_from_string(family_of(style, font));
  const bool bold = font == kx_paint_font::bold || font == kx_paint_font::mono_bold;
  pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  return layout;
}

double layout_width(PangoLayout* layout) {
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

// align: 0 left edge at x, 0.5 centred on x, 1 right edge at x.
void draw_aligned(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size, kx_paint_rgba colour,
                  double x, double baseline, const std::string& text, double align) {
  PangoLayout* layout = make_layout(cr, style, font, size, text);
  const double ascent = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
  cairo_move_to(cr, x - layout_width(layout) * align, baseline - ascent);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

std::size_t previous_boundary(const std::string& text, std::size_t end) {
  std::size_t i = end;
  while (i > 0) {
    --i;
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) break;
  }
  return i;
}

void rounded_path(cairo_t* cr, double x, double y, double w, double h, double radius) {
  const double r = std::min(radius, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

void kx_paint_text(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size, kx_paint_rgba colour,
                   double x, double baseline, const std::string& text) {
  draw_aligned(cr, style, font, size, colour, x, baseline, text, 0);
}

void kx_paint_text_centered(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size,
                            kx_paint_rgba colour, double centre_x, double baseline, const std::string& text) {
  draw_aligned(cr, style, font, size, colour, centre_x, baseline, text, 0.5);
}

void kx_paint_text_right(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size,
                         kx_paint_rgba colour, double right, double baseline, const std::string& text) {
  draw_aligned(cr, style, font, size, colour, right, baseline, text, 1);
}

double kx_paint_text_width(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size,
                           const std::string& text) {
  PangoLayout* layout = make_layout(cr, style, font, size, text);
  const double width = layout_width(layout);
  g_object_unref(layout);
  return width;
}

std::string kx_paint_truncate_to_width(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size,
                                       const std::string& text, double width) {
  if (width <= kMinTruncateWidth) return {};
  if (kx_paint_text_width(cr, style, font, size, text) <= width) return text;
  std::size_t kept = text.size();
  while (kept > kMaxTruncatedBytes) kept = previous_boundary(text, kept);
  while (true) {
    const std::string candidate = text.substr(0, kept) + kEllipsis;
    if (kept == 0 || kx_paint_text_width(cr, style, font, size, candidate) <= width) return candidate;
    kept = previous_boundary(text, kept);
  }
}

void kx_paint_fill_rect(cairo_t* cr, double x, double y, double w, double h, kx_paint_rgba colour) {
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void kx_paint_fill_rounded_rect(cairo_t* cr, double x, double y, double w, double h, double radius,
                                kx_paint_rgba colour) {
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
  rounded_path(cr, x, y, w, h, radius);
  cairo_fill(cr);
}

void kx_paint_stroke_rounded_rect(cairo_t* cr, double x, double y, double w, double h, double radius,
                                  double line_width, kx_paint_rgba colour) {
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
  cairo_set_line_width(cr, line_width);
  rounded_path(cr, x, y, w, h, radius);
  cairo_stroke(cr);
}
