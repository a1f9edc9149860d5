#include "platform/camera/yuv420_nv12.h"

#include <cstring>

namespace qv::camera {

bool convertYUV420ToNV12(const std::uint8_t* data, std::size_t bytes, std::size_t lumaStride, std::size_t rows,
                         qv::pixel::PixelBuffer& nv12) {
  const int width = nv12.width(), height = nv12.height();
  const std::size_t chromaStride = lumaStride / 2;
  const std::size_t lumaBytes = lumaStride * rows;
  const std::size_t chromaBytes = chromaStride * (rows / 2);
  if (static_cast<std::size_t>(width) > lumaStride || static_cast<std::size_t>(height) > rows ||
      bytes < lumaBytes + 2 * chromaBytes)
    return false;
  const qv::pixel::Plane& y = nv12.plane(0);
  const qv::pixel::Plane& uv = nv12.plane(1);
  for (int row = 0; row < height; ++row)
    std::memcpy(y.data + row * y.stride, data + row * lumaStride, static_cast<std::size_t>(width));
  const std::uint8_t* u = data + lumaBytes;
  const std::uint8_t* v = u + chromaBytes;
  for (int row = 0; row < height / 2; ++row) {
    std::uint8_t* out = uv.data + row * uv.stride;
    const std::uint8_t* urow = u + row * chromaStride;
    const std::uint8_t* vrow = v + row * chromaStride;
    for (int x = 0; x < width / 2; ++x) {
      out[2 * x] = urow[x];
      out[2 * x + 1] = vrow[x];
    }
  }
  return true;
}

}  // namespace qv::camera
