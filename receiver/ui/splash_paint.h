#pragma once
// Draws the connecting splash: the card, the display pictogram and its texts (the spinner is drawn by the
// presenter on every frame).

typedef struct _cairo cairo_t;
struct kx_status;

void kx_splash_paint(cairo_t* cr, const kx_status* st, int width, int height);
