#include "platform/capture/synthetic_scene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv::capture {
namespace {

constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 7;
constexpr int kWindowStepX = 4;
constexpr int kWindowStepY = 2;
constexpr int kBandStep = 6;

struct Layout {
  int glyphScale;
  Rect text;    // the counter line
  Rect band;    // the scrolling band
  int windowWidth;
  int windowHeight;
};

Layout layoutFor(int width, int height) {
  Layout layout{};
  layout.glyphScale = std::max(1, height / 360);
  const int cell = (kGlyphColumns + 1) * layout.glyphScale;
  const int textWidth = std::min(width, cell * 16);
  const int textHeight = std::min(height, (kGlyphRows + 2) * layout.glyphScale);
  layout.text = {0, 0, textWidth, textHeight};
  const int bandTop = std::min(height, height * 3 / 4);
  layout.band = {0, bandTop, width, std::max(1, std::min(height - bandTop, height / 10))};
  layout.windowWidth = std::max(1, width / 3);
  layout.windowHeight = std::max(1, height / 3);
  return layout;
}

// A position bouncing between 0 and `range` at `step` pixels a frame.
int bounce(std::int64_t index, int step, int range) {
  if (range <= 0) return 0;
  const std::int64_t period = 2 * static_cast<std::int64_t>(range);
  const std::int64_t travelled = (index * step) % period;
  return static_cast<int>(travelled <= range ? travelled : period - travelled);
}

Rect windowAt(int width, int height, const Layout& layout, std::int64_t index) {
  return {bounce(index, kWindowStepX, width - layout.windowWidth), bounce(index, kWindowStepY, height - layout.windowHeight),
          layout.windowWidth, layout.windowHeight};
}

// Block glyphs: each character's 5×7 cells lit from bits of a hash of its code, so every character
// has its own fixed shape; a space is empty.
bool glyphCell(char character, int column, int row) {
  if (character == ' ') return false;
  std::uint32_t bits = static_cast<std::uint8_t>(character) * 2654435761u;
  bits ^= bits >> 13;
  bits *= 0x5bd1e995u;
  bits ^= bits >> 15;
  return (bits >> ((row * kGlyphColumns + column) % 32)) & 1u;
}

void putPixel(qv::pixel::PixelBuffer& buffer, int x, int y, std::uint32_t bgra) {
  const auto& plane = buffer.plane(0);
  std::memcpy(plane.data + plane.stride * y + 4 * static_cast<std::size_t>(x), &bgra, 4);
}

void fillRect(qv::pixel::PixelBuffer& buffer, Rect rect, std::uint32_t bgra) {
  const int x0 = std::max(0, rect.x), x1 = std::min(buffer.width(), rect.x + rect.width);
  const int y0 = std::max(0, rect.y), y1 = std::min(buffer.height(), rect.y + rect.height);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) putPixel(buffer, x, y, bgra);
  }
}

void drawText(qv::pixel::PixelBuffer& buffer, int left, int top, int scale, const std::string& text,
              std::uint32_t bgra) {
  const int cell = (kGlyphColumns + 1) * scale;
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (int row = 0; row < kGlyphRows; ++row) {
      for (int column = 0; column < kGlyphColumns; ++column) {
        if (glyphCell(text[i], column, row)) {
          fillRect(buffer, {left + static_cast<int>(i) * cell + column * scale, top + row * scale, scale, scale}, bgra);
        }
      }
    }
  }
}

void drawBackdrop(qv::pixel::PixelBuffer& buffer) {
  const auto& plane = buffer.plane(0);
  for (int y = 0; y < buffer.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(plane.data + plane.stride * y);
    for (int x = 0; x < buffer.width(); ++x) {
      const auto blue = static_cast<std::uint32_t>(96 + (x * 64) / buffer.width());
      const auto green = static_cast<std::uint32_t>(64 + (y * 96) / buffer.height());
      row[x] = 0xFF000000u | (40u << 16) | (green << 8) | blue;
    }
  }
}

void drawBand(qv::pixel::PixelBuffer& buffer, Rect band, std::int64_t index) {
  const auto shift = static_cast<int>((index * kBandStep) % 64);
  for (int y = band.y; y < band.y + band.height; ++y) {
    for (int x = 0; x < band.width; ++x) {
      const bool light = (((x + shift) / 16) + ((y - band.y) / 16)) % 2 == 0;
      putPixel(buffer, x, y, light ? 0xFFE0E0E0u : 0xFF303850u);
    }
  }
}

void drawWindow(qv::pixel::PixelBuffer& buffer, Rect window, int scale) {
  fillRect(buffer, window, 0xFFF4F4F4u);
  fillRect(buffer, {window.x, window.y, window.width, std::min(window.height, 12 * scale)}, 0xFF5A4030u);
  for (int line = 0; line < 6; ++line) {
    const int top = window.y + (16 + line * 10) * scale;
    if (top + kGlyphRows * scale > window.y + window.height) break;
    drawText(buffer, window.x + 4 * scale, top, scale, "QUORVASTINE TEXT " + std::to_string(line), 0xFF101010u);
  }
}

}  // namespace

void renderSyntheticScene(qv::pixel::PixelBuffer& buffer, std::int64_t index) {
  const Layout layout = layoutFor(buffer.width(), buffer.height());
  drawBackdrop(buffer);
  fillRect(buffer, layout.text, 0xFF202020u);
  char counter[24];
  std::snprintf(counter, sizeof counter, "FRAME %08lld", static_cast<long long>(index));
  drawText(buffer, layout.glyphScale, layout.glyphScale, layout.glyphScale, counter, 0xFF40FF40u);
  drawBand(buffer, layout.band, index);
  drawWindow(buffer, windowAt(buffer.width(), buffer.height(), layout, index), layout.glyphScale);
}

std::vector<Rect> syntheticSceneChanges(int width, int height, std::int64_t from, std::int64_t to) {
  if (from == to) return {};
  const Layout layout = layoutFor(width, height);
  std::vector<Rect> changes{layout.text, layout.band};
  const Rect before = windowAt(width, height, layout, from);
  const Rect after = windowAt(width, height, layout, to);
  changes.push_back(before);
  if (!(after == before)) changes.push_back(after);
  return changes;
}

}  // namespace qv::capture
