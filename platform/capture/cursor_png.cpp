#include "platform/capture/cursor_png.h"

#include <png.h>

namespace qv::capture {

std::vector<std::uint8_t> straightRgbaFromPremultipliedArgb(const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(pixels.size() * 4);
  for (const std::uint32_t pixel : pixels) {
    const std::uint32_t alpha = pixel >> 24;
    const auto unpremultiply = [alpha](std::uint32_t channel) -> std::uint8_t {
      if (alpha == 0) return 0;
      const std::uint32_t value = (channel * 255 + alpha / 2) / alpha;
      return static_cast<std::uint8_t>(value > 255 ? 255 : value);
    };
    rgba.push_back(unpremultiply((pixel >> 16) & 0xff));
    rgba.push_back(unpremultiply((pixel >> 8) & 0xff));
    rgba.push_back(unpremultiply(pixel & 0xff));
    rgba.push_back(static_cast<std::uint8_t>(alpha));
  }
  return rgba;
}

namespace {

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// No C++ object lives in this frame, so a libpng error's longjmp skips no destructor.
bool writeRgbaPng(png_structp png, png_infop info, png_bytepp rows, int width, int height,
                  std::vector<std::uint8_t>* out) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, out, appendToVector, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

}  // namespace

CursorPng encodeCursorPng(const CursorImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return {{}, "cursor image is empty or inconsistent"};
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return {{}, "PNG encoder unavailable"};
  }
  std::vector<std::uint8_t> bytes;
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int row = 0; row < image.height; ++row) {
    rows[static_cast<std::size_t>(row)] =
        const_cast<png_bytep>(image.rgba.data() + static_cast<std::size_t>(row) * image.width * 4);
  }
  const bool written = writeRgbaPng(png, info, rows.data(), image.width, image.height, &bytes);
  png_destroy_write_struct(&png, &info);
  if (!written) return {{}, "PNG encoding failed"};
  if (bytes.size() > kMaxCursorPngBytes) return {{}, "cursor PNG exceeds " + std::to_string(kMaxCursorPngBytes) + " bytes"};
  return {std::move(bytes), {}};
}

}  // namespace qv::capture
