#pragma once
// The built-in cursor shapes, drawn from filled polygons and rectangles on a 32-unit grid around the hot spot.

struct SDL_Renderer;

// Cursor size in output pixels: 24, 32 from 5000 pixels of output width; 44 and 58 when large.
int kx_cursor_shape_size(int output_width, int large);
// Draws the shape of `type` (unknown types draw the arrow) with its hot spot at (x, y): a translucent
// shadow, the white shape, the black inner shape. The renderer's blend mode is restored. 0 or -1.
int kx_cursor_shape_draw(SDL_Renderer* renderer, int x, int y, int output_width, int type, int large);
