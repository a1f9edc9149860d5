#include "receiver/present/cursor_shape.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace {

struct grid_point {
  int x;
  int y;
};

struct grid_rect {
  int x0, y0, x1, y1;
};

constexpr int kMaxCrossings = 16;
constexpr int kMaxVertices = 24;

constexpr grid_point kArrowWhite[] = {{0, 0}, {0, 33}, {7, 25}, {13, 38}, {20, 35}, {14, 22}, {24, 22}};
constexpr grid_point kArrowBlack[] = {{3, 5}, {3, 27}, {8, 21}, {14, 34}, {16, 33}, {11, 20}, {19, 20}};
constexpr grid_rect kIBeamWhite[] = {{-8, -14, 8, -10}, {-8, 10, 8, 14}, {-2, -12, 2, 12}};
constexpr grid_rect kIBeamBlack[] = {{-7, -13, 7, -11}, {-7, 11, 7, 13}, {-1, -11, 1, 11}};
constexpr grid_rect kCrossWhite[] = {{-15, -2, -2, 2}, {2, -2, 15, 2}, {-2, -15, 2, -2}, {-2, 2, 2, 15}};
constexpr grid_rect kCrossBlack[] = {{-14, -1, -3, 1}, {3, -1, 14, 1}, {-1, -14, 1, -3}, {-1, 3, 1, 14}};
constexpr grid_point kHandWhite[] = {{-2, 0},  {2, 0},   {3, 1},  {3, 12},  {12, 14},  {14, 17},  {13, 28},
                                     {10, 33}, {-4, 33}, {-9, 26}, {-14, 19}, {-12, 16}, {-7, 18}, {-3, 20}, {-3, 1}};
constexpr grid_point kHandBlack[] = {{-1, 2},  {1, 2},   {1, 14},  {10, 16}, {12, 18},  {11, 27},
                                     {9, 31},  {-3, 31}, {-7, 25}, {-11, 19}, {-7, 21}, {-1, 24}};
// The double arrow lies along x; the other directions are this one turned.
constexpr grid_point kDoubleWhite[] = {{-16, 0}, {-9, -7}, {-9, -3}, {9, -3}, {9, -7},
                                       {16, 0},  {9, 7},   {9, 3},   {-9, 3}, {-9, 7}};
constexpr grid_point kDoubleBlack[] = {{-13, 0}, {-10, -3}, {-10, -1}, {10, -1}, {10, -3},
                                       {13, 0},  {10, 3},   {10, 1},   {-10, 1}, {-10, 3}};

struct shape {
  std::span<const grid_point> white_poly;
  std::span<const grid_point> black_poly;
  std::span<const grid_rect> white_rects;
  std::span<const grid_rect> black_rects;
  int turn_degrees;
};

shape shape_of(int type) {
  switch (type) {
    case 1: return {{}, {}, kIBeamWhite, kIBeamBlack, 0};
    case 6: return {{}, {}, kCrossWhite, kCrossBlack, 0};
    case 2: return {kHandWhite, kHandBlack, {}, {}, 0};
    case 3: return {kDoubleWhite, kDoubleBlack, {}, {}, 0};
    case 4: return {kDoubleWhite, kDoubleBlack, {}, {}, 90};
    case 7: return {kDoubleWhite, kDoubleBlack, {}, {}, 45};
    case 8: return {kDoubleWhite, kDoubleBlack, {}, {}, -45};
    default: return {kArrowWhite, kArrowBlack, {}, {}, 0};
  }
}

// Grid value to pixels, rounding toward zero.
int scaled(int size, int v) { return (size * v + 16) / 32; }

int to_pixels(std::span<const grid_point> poly, int turn, int size, int x, int y, SDL_Point* out) {
  const double radians = turn * M_PI / 180.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  int n = 0;
  for (const grid_point& p : poly) {
    const int gx = static_cast<int>(std::lround(p.x * c - p.y * s));
    const int gy = static_cast<int>(std::lround(p.x * s + p.y * c));
    out[n++] = SDL_Point{x + scaled(size, gx), y + scaled(size, gy)};
  }
  return n;
}

int fill_poly(SDL_Renderer* r, const SDL_Point* v, int n) {
  int top = v[0].y;
  int bottom = v[0].y;
  for (int i = 1; i < n; ++i) {
    top = std::min(top, v[i].y);
    bottom = std::max(bottom, v[i].y);
  }
  for (int row = top; row <= bottom; ++row) {
    const double sample = row + 0.5;
    double xs[kMaxCrossings];
    int count = 0;
    for (int i = 0; i < n && count < kMaxCrossings; ++i) {
      const SDL_Point& a = v[i];
      const SDL_Point& b = v[(i + 1) % n];
      if ((a.y <= sample) == (b.y <= sample)) continue;
      xs[count++] = a.x + (sample - a.y) * (b.x - a.x) / (b.y - a.y);
    }
    std::sort(xs, xs + count);
    for (int i = 0; i + 1 < count; i += 2) {
      const int x0 = static_cast<int>(std::lround(xs[i]));
      const int x1 = static_cast<int>(std::lround(xs[i + 1]));
      if (x1 > x0 && SDL_RenderDrawLine(r, x0, row, x1 - 1, row) != 0) return -1;
    }
  }
  return 0;
}

int draw_poly_outline(SDL_Renderer* r, const SDL_Point* v, int n) {
  SDL_Point closed[kMaxVertices + 1];
  std::copy(v, v + n, closed);
  closed[n] = v[0];
  return SDL_RenderDrawLines(r, closed, n + 1);
}

int draw_poly(SDL_Renderer* r, std::span<const grid_point> poly, int turn, int size, int x, int y) {
  SDL_Point v[kMaxVertices] = {};
  const int n = to_pixels(poly, turn, size, x, y, v);
  if (fill_poly(r, v, n) != 0) return -1;
  return draw_poly_outline(r, v, n);
}

int draw_scaled_rects(SDL_Renderer* r, std::span<const grid_rect> rects, int size, int x, int y) {
  for (const grid_rect& g : rects) {
    const int x0 = x + scaled(size, g.x0);
    const int y0 = y + scaled(size, g.y0);
    const SDL_Rect box{x0, y0, std::max(1, x + scaled(size, g.x1) - x0), std::max(1, y + scaled(size, g.y1) - y0)};
    if (SDL_RenderFillRect(r, &box) != 0) return -1;
  }
  return 0;
}

int draw_layers(SDL_Renderer* r, const shape& sh, int size, int x, int y) {
  const bool polygon = !sh.white_poly.empty();
  auto white = [&](int dx, int dy) {
    return polygon ? draw_poly(r, sh.white_poly, sh.turn_degrees, size, x + dx, y + dy)
                   : draw_scaled_rects(r, sh.white_rects, size, x + dx, y + dy);
  };
  SDL_SetRenderDrawColor(r, 0, 0, 0, 70);
  if (polygon ? white(2, 3) : white(1, 2)) return -1;
  SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
  if (white(0, 0) != 0) return -1;
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  return polygon ? draw_poly(r, sh.black_poly, sh.turn_degrees, size, x, y)
                 : draw_scaled_rects(r, sh.black_rects, size, x, y);
}

}  // namespace

int kx_cursor_shape_size(int output_width, int large) {
  const bool huge_output = output_width >= 5000;
  if (large != 0) return huge_output ? 58 : 44;
  return huge_output ? 32 : 24;
}

int kx_cursor_shape_draw(SDL_Renderer* renderer, int x, int y, int output_width, int type, int large) {
  SDL_BlendMode previous = SDL_BLENDMODE_NONE;
  SDL_GetRenderDrawBlendMode(renderer, &previous);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  const int result = draw_layers(renderer, shape_of(type), kx_cursor_shape_size(output_width, large), x, y);
  SDL_SetRenderDrawBlendMode(renderer, previous);
  return result;
}
