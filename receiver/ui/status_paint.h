#pragma once
// Draws the status screen in the layout of its design: panel, title, address, control row, cards,
// notices, help lines and the open picker list.

#include <string>

typedef struct _cairo cairo_t;
struct kx_status;

// The seven texts with their defaults already applied.
struct kx_status_resolved {
  std::string address, status, sender, panel, mode, language, permissions;
};

void kx_status_paint_screen(cairo_t* cr, const kx_status* st, const kx_status_resolved& texts, int width, int height);
