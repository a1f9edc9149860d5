#pragma once
// Cursor images as the receiver takes them: straight RGBA from the display server's premultiplied ARGB,
// and PNG bytes no larger than a cursor-image packet carries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/cursor_source.h"

namespace qv::capture {

constexpr std::size_t kMaxCursorPngBytes = 262144;

// Un-premultiplies 0xAARRGGBB pixels into RGBA bytes.
std::vector<std::uint8_t> straightRgbaFromPremultipliedArgb(const std::vector<std::uint32_t>& pixels);

struct CursorPng {
  std::vector<std::uint8_t> bytes;  // set on success
  std::string error;                // set on failure
};
// Encodes the image as an 8-bit RGBA PNG. Fails for an empty or inconsistent image and for a PNG larger
// than kMaxCursorPngBytes.
CursorPng encodeCursorPng(const CursorImage& image);

}  // namespace qv::capture
