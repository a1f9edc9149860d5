#pragma once
// Drawing primitives of the screens over Cairo and Pango: one-line texts at a baseline, measured and
// truncated, and rounded rectangles. Coordinates are the caller's user space.

#include <string>

typedef struct _cairo cairo_t;

enum class kx_paint_font { regular, bold, mono, mono_bold };

struct kx_paint_rgba {
  double r, g, b, a = 1.0;
};

// Which families to use: the CJK families for Chinese, the Latin ones otherwise (fontconfig falls back
// per glyph either way).
struct kx_paint_style {
  bool chinese = false;
};

void kx_paint_text(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size, kx_paint_rgba colour,
                   double x, double baseline, const std::string& text);
void kx_paint_text_centered(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size,
                            kx_paint_rgba colour, double centre_x, double baseline, const std::string& text);
// Right edge at `right`.
void kx_paint_text_right(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size,
                         kx_paint_rgba colour, double right, double baseline, const std::string& text);
double kx_paint_text_width(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size,
                           const std::string& text);
// The text when it fits; else cut one character at a time (at most 155 bytes kept) with "..." appended
// until it fits; empty for a width of at most 12.
std::string kx_paint_truncate_to_width(cairo_t* cr, const kx_paint_style& style, kx_paint_font font, double size,
                                       const std::string& text, double width);
void kx_paint_fill_rect(cairo_t* cr, double x, double y, double w, double h, kx_paint_rgba colour);
void kx_paint_fill_rounded_rect(cairo_t* cr, double x, double y, double w, double h, double radius,
                                kx_paint_rgba colour);
void kx_paint_stroke_rounded_rect(cairo_t* cr, double x, double y, double w, double h, double radius,
                                  double line_width, kx_paint_rgba colour);
