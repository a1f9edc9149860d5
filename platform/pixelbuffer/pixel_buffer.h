#pragma once
// Ref-counted picture buffers shared by capture, conversion, encoding, decoding and presentation: one
// allocation per buffer, rows aligned for SIMD, planes described without any library's types.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace qv::pixel {

enum class PixelFormat {
  BGRA,  // one plane, 4 bytes a pixel, memory order B,G,R,A (X11's XRGB8888 with A unused)
  NV12,  // luma plane, then one interleaved CbCr plane at half width and half height
};

struct Plane {
  std::uint8_t* data = nullptr;
  std::size_t stride = 0;  // bytes from one row to the next
  int width = 0;           // in samples of this plane (CbCr pairs count once)
  int height = 0;
};

// Row strides are rounded up to this many bytes, and every plane starts on such a boundary.
constexpr std::size_t kRowAlignment = 64;

// Largest side we accept anywhere; the wire's limits are smaller.
constexpr int kMaxSide = 16384;

class PixelBuffer {
 public:
  // Throws std::invalid_argument for a size outside 1…kMaxSide (NV12 also needs even sizes) and
  // std::bad_alloc when memory runs out.
  PixelBuffer(PixelFormat format, int width, int height);
  // Wraps memory someone else owns (a decoder's frame, a shared-memory segment); `release` runs once
  // when the buffer dies.
  PixelBuffer(PixelFormat format, int width, int height, const Plane* planes, int planeCount,
              std::function<void()> release);
  ~PixelBuffer();
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  PixelFormat format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int planeCount() const { return planeCount_; }
  const Plane& plane(int index) const { return planes_[index]; }
  // Bytes of the whole picture, padding included.
  std::size_t byteSize() const { return byteSize_; }

 private:
  PixelFormat format_;
  int width_;
  int height_;
  int planeCount_ = 0;
  Plane planes_[2];
  std::size_t byteSize_ = 0;
  std::uint8_t* storage_ = nullptr;
  std::function<void()> release_;
};

using PixelBufferRef = std::shared_ptr<PixelBuffer>;

// Number of planes of a format.
int planeCountOf(PixelFormat format);

}  // namespace qv::pixel
