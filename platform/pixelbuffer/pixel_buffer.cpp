#include "platform/pixelbuffer/pixel_buffer.h"

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

namespace qv::pixel {
namespace {

std::size_t alignUp(std::size_t value) { return (value + kRowAlignment - 1) / kRowAlignment * kRowAlignment; }

void checkSize(PixelFormat format, int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    throw std::invalid_argument("pixel buffer size out of range");
  }
  if (format == PixelFormat::NV12 && (width % 2 != 0 || height % 2 != 0)) {
    throw std::invalid_argument("NV12 needs an even width and height");
  }
}

}  // namespace

int planeCountOf(PixelFormat format) { return format == PixelFormat::NV12 ? 2 : 1; }

PixelBuffer::PixelBuffer(PixelFormat format, int width, int height)
    : format_(format), width_(width), height_(height) {
  checkSize(format, width, height);
  planeCount_ = planeCountOf(format);
  if (format == PixelFormat::BGRA) {
    planes_[0] = {nullptr, alignUp(static_cast<std::size_t>(width) * 4), width, height};
  } else {
    const std::size_t stride = alignUp(static_cast<std::size_t>(width));
    planes_[0] = {nullptr, stride, width, height};
    planes_[1] = {nullptr, stride, width / 2, height / 2};
  }
  std::size_t offsets[2] = {};
  for (int i = 0; i < planeCount_; ++i) {
    offsets[i] = byteSize_;
    byteSize_ += alignUp(planes_[i].stride * static_cast<std::size_t>(planes_[i].height));
  }
  storage_ = static_cast<std::uint8_t*>(std::aligned_alloc(kRowAlignment, byteSize_));
  if (storage_ == nullptr) throw std::bad_alloc();
  for (int i = 0; i < planeCount_; ++i) planes_[i].data = storage_ + offsets[i];
}

PixelBuffer::PixelBuffer(PixelFormat format, int width, int height, const Plane* planes, int planeCount,
                         std::function<void()> release)
    : format_(format), width_(width), height_(height), release_(std::move(release)) {
  checkSize(format, width, height);
  if (planeCount != planeCountOf(format)) throw std::invalid_argument("wrong number of planes");
  planeCount_ = planeCount;
  for (int i = 0; i < planeCount; ++i) {
    planes_[i] = planes[i];
    byteSize_ += planes[i].stride * static_cast<std::size_t>(planes[i].height);
  }
}

PixelBuffer::~PixelBuffer() {
  std::free(storage_);
  if (release_) release_();
}

}  // namespace qv::pixel
