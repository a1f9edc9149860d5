#pragma once
// A fixed number of equal buffers handed out by reference; a buffer comes back to the pool when its last
// reference dies, so the pool's capacity bounds the frames in flight (a capture queue depth).

#include <memory>
#include <mutex>
#include <vector>

#include "platform/pixelbuffer/pixel_buffer.h"

namespace qv::pixel {

class PixelBufferPool : public std::enable_shared_from_this<PixelBufferPool> {
 public:
  // Throws like PixelBuffer's constructor; capacity is at least 1.
  static std::shared_ptr<PixelBufferPool> create(PixelFormat format, int width, int height, int capacity);

  // A free buffer, or nullptr when all of them are in use. Contents are whatever the last user left.
  PixelBufferRef acquire();

  PixelFormat format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int capacity() const { return capacity_; }
  int freeCount() const;

 private:
  PixelBufferPool(PixelFormat format, int width, int height, int capacity);
  void giveBack(PixelBuffer* buffer);

  PixelFormat format_;
  int width_;
  int height_;
  int capacity_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<PixelBuffer>> free_;
};

}  // namespace qv::pixel
