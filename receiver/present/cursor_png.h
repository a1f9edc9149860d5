#pragma once
// The sender's custom cursor image: a PNG decoded with bounded input and output sizes.

#include <cstddef>
#include <cstdint>
#include <vector>

// A PNG of 1 to this many bytes is accepted.
inline constexpr std::size_t KX_CURSOR_PNG_MAX_BYTES = 262144;
// Largest side of a decoded cursor, in pixels: 256 points at twice the density.
inline constexpr int KX_CURSOR_PNG_MAX_SIDE = 512;

inline constexpr int KX_CURSOR_PNG_BAD_LENGTH = -2;
inline constexpr int KX_CURSOR_PNG_NOT_PNG = -3;
inline constexpr int KX_CURSOR_PNG_TOO_LARGE = -4;
inline constexpr int KX_CURSOR_PNG_CORRUPT = -5;

struct kx_cursor_png_image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // ARGB with straight alpha, one word a pixel, rows packed
};

// 0, or one of the negative reasons above (nothing in *out is kept then).
int kx_cursor_png_decode(const std::uint8_t* png, std::size_t length, kx_cursor_png_image* out);
