#pragma once
// Turns a continuously updated picture into complete pooled frames. The grabber writes changed
// rectangles into the current picture; each pooled buffer remembers which rectangles it missed since
// it last went out, so a reused buffer is brought up to date by copying only those.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/capture/cursor_overlay.h"
#include "platform/capture/frame_source.h"
#include "platform/pixelbuffer/pixel_buffer.h"
#include "platform/pixelbuffer/pixel_buffer_pool.h"

namespace qv::capture {

class FrameAssembler {
 public:
  // Throws like PixelBuffer for a bad size.
  FrameAssembler(int width, int height, int poolCapacity);

  // The current picture (BGRA, opaque), without the cursor.
  qv::pixel::PixelBuffer& picture() { return picture_; }

  // Records rectangles (picture coordinates, already clipped) that changed since the last frame,
  // in the picture or in what is drawn over it.
  void markChanged(const std::vector<Rect>& rects);
  bool hasChanges() const { return !changedSinceLastFrame_.empty(); }

  struct Assembled {
    qv::pixel::PixelBufferRef buffer;
    std::vector<Rect> changedRects;
  };
  // A complete frame: the current picture, with the cursor drawn when one is given, and the rectangles
  // changed since the previous frame. nullopt when every pooled buffer is still held by the consumer;
  // the changes then stay pending for the next call.
  std::optional<Assembled> assemble(const CursorOverlay* cursor);

 private:
  void bringUpToDate(qv::pixel::PixelBuffer& buffer);
  void copyRect(qv::pixel::PixelBuffer& buffer, const Rect& rect);

  qv::pixel::PixelBuffer picture_;
  std::shared_ptr<qv::pixel::PixelBufferPool> pool_;
  std::vector<Rect> changedSinceLastFrame_;
  // For every buffer that has gone out at least once: the rectangles where it differs from picture_.
  std::map<const qv::pixel::PixelBuffer*, std::vector<Rect>> staleRects_;
};

}  // namespace qv::capture
