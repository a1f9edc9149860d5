#include "receiver/present/cursor_png.h"

#include <png.h>

#include <cstring>

namespace {

struct memory_reader {
  const std::uint8_t* data;
  std::size_t length;
  std::size_t offset;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<memory_reader*>(png_get_io_ptr(png));
  if (count > reader->length - reader->offset) png_error(png, "truncated");
  std::memcpy(out, reader->data + reader->offset, count);
  reader->offset += count;
}

void on_warning(png_structp, png_const_charp) {}

std::uint32_t argb(const std::uint8_t* rgba) {
  return std::uint32_t{rgba[3]} << 24 | std::uint32_t{rgba[0]} << 16 | std::uint32_t{rgba[1]} << 8 | rgba[2];
}

// Runs inside libpng's error scope: nothing here may own memory that a longjmp would leak.
int decode_rows(png_structp png, png_infop info, std::vector<std::uint8_t>* rgba, int* width, int* height) {
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || w > KX_CURSOR_PNG_MAX_SIDE || h > KX_CURSOR_PNG_MAX_SIDE) return KX_CURSOR_PNG_TOO_LARGE;
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != w * 4) return KX_CURSOR_PNG_CORRUPT;
  rgba->resize(static_cast<std::size_t>(w) * h * 4);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, rgba->data() + static_cast<std::size_t>(y) * w * 4, nullptr);
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return 0;
}

}  // namespace

int kx_cursor_png_decode(const std::uint8_t* data, std::size_t length, kx_cursor_png_image* out) {
  if (data == nullptr || length == 0 || length > KX_CURSOR_PNG_MAX_BYTES) return KX_CURSOR_PNG_BAD_LENGTH;
  if (length < 8 || png_sig_cmp(data, 0, 8) != 0) return KX_CURSOR_PNG_NOT_PNG;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, on_warning);
  if (png == nullptr) return -1;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return -1;
  }
  png_set_chunk_malloc_max(png, KX_CURSOR_PNG_MAX_BYTES);
  memory_reader reader{data, length, 0};
  png_set_read_fn(png, &reader, read_from_memory);
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
  int result = KX_CURSOR_PNG_CORRUPT;
  if (setjmp(png_jmpbuf(png)) == 0) result = decode_rows(png, info, &rgba, &width, &height);
  png_destroy_read_struct(&png, &info, nullptr);
  if (result != 0) return result;
  out->width = width;
  out->height = height;
  out->pixels.resize(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < out->pixels.size(); ++i) out->pixels[i] = argb(&rgba[i * 4]);
  return 0;
}
