#include "platform/capture/frame_assembler.h"

#include <cstring>

#include "platform/capture/rect_ops.h"

namespace qv::capture {

namespace {

// Beyond this many stale rectangles one full copy is cheaper than the bookkeeping.
constexpr std::size_t kMaxStaleRects = 64;

}  // namespace

FrameAssembler::FrameAssembler(int width, int height, int poolCapacity)
    : picture_(qv::pixel::PixelFormat::BGRA, width, height),
      pool_(qv::pixel::PixelBufferPool::create(qv::pixel::PixelFormat::BGRA, width, height, poolCapacity)) {
  const auto& plane = picture_.plane(0);
  for (int row = 0; row < height; ++row) {
    auto* pixels = reinterpret_cast<std::uint32_t*>(plane.data + static_cast<std::size_t>(row) * plane.stride);
    for (int column = 0; column < width; ++column) pixels[column] = 0xff000000u;
  }
}

void FrameAssembler::markChanged(const std::vector<Rect>& rects) {
  for (const Rect& rect : rects) {
    if (isEmpty(rect)) continue;
    changedSinceLastFrame_.push_back(rect);
    for (auto& [buffer, stale] : staleRects_) stale.push_back(rect);
  }
}

std::optional<FrameAssembler::Assembled> FrameAssembler::assemble(const CursorOverlay* cursor) {
  qv::pixel::PixelBufferRef buffer = pool_->acquire();
  if (!buffer) return std::nullopt;
  bringUpToDate(*buffer);
  std::vector<Rect>& stale = staleRects_[buffer.get()];
  stale.clear();
  if (cursor != nullptr) {
    compositeCursor(*buffer, *cursor);
    stale.push_back(coveredRect(*cursor, picture_.width(), picture_.height()));
  }
  Assembled assembled{std::move(buffer), std::move(changedSinceLastFrame_)};
  changedSinceLastFrame_.clear();
  return assembled;
}

void FrameAssembler::bringUpToDate(qv::pixel::PixelBuffer& buffer) {
  const auto known = staleRects_.find(&buffer);
  if (known == staleRects_.end() || known->second.size() > kMaxStaleRects) {
    copyRect(buffer, Rect{0, 0, picture_.width(), picture_.height()});
    return;
  }
  for (const Rect& rect : known->second) copyRect(buffer, rect);
}

void FrameAssembler::copyRect(qv::pixel::PixelBuffer& buffer, const Rect& rect) {
  const auto& from = picture_.plane(0);
  const auto& to = buffer.plane(0);
  const std::size_t offset = static_cast<std::size_t>(rect.x) * 4;
  const std::size_t bytes = static_cast<std::size_t>(rect.width) * 4;
  for (int row = rect.y; row < rect.y + rect.height; ++row) {
    std::memcpy(to.data + static_cast<std::size_t>(row) * to.stride + offset,
                from.data + static_cast<std::size_t>(row) * from.stride + offset, bytes);
  }
}

}  // namespace qv::capture
