#include "platform/pixelbuffer/pixel_buffer_pool.h"

#include <algorithm>

namespace qv::pixel {

std::shared_ptr<PixelBufferPool> PixelBufferPool::create(PixelFormat format, int width, int height,
                                                         int capacity) {
  return std::shared_ptr<PixelBufferPool>(new PixelBufferPool(format, width, height, std::max(1, capacity)));
}

PixelBufferPool::PixelBufferPool(PixelFormat format, int width, int height, int capacity)
    : format_(format), width_(width), height_(height), capacity_(capacity) {
  for (int i = 0; i < capacity; ++i) free_.push_back(std::make_unique<PixelBuffer>(format, width, height));
}

PixelBufferRef PixelBufferPool::acquire() {
  std::unique_ptr<PixelBuffer> buffer;
  {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return nullptr;
    buffer = std::move(free_.back());
    free_.pop_back();
  }
  // The deleter holds the pool weakly: a buffer that outlives its pool is simply freed.
  std::weak_ptr<PixelBufferPool> pool = weak_from_this();
  return PixelBufferRef(buffer.release(), [pool](PixelBuffer* returned) {
    if (auto owner = pool.lock()) {
      owner->giveBack(returned);
    } else {
      delete returned;
    }
  });
}

void PixelBufferPool::giveBack(PixelBuffer* buffer) {
  std::lock_guard lock(mutex_);
  free_.emplace_back(buffer);
}

int PixelBufferPool::freeCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(free_.size());
}

}  // namespace qv::pixel
