// Raw NV12 headers and tile-delta frames from the peer. The first byte picks the reader; tile frames
// run through one assembler so that size changes and slot rotation are exercised too.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "receiver/decode/raw_nv12.h"
#include "receiver/decode/tile_delta.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kx_tile_delta* tiles = kx_tile_delta_create();
  if (size < 1) return 0;
  if (data[0] & 1) {
    kx_log_once log;
    kx_picture picture;
    if (kx_raw_nv12_wrap(data + 1, size - 1, {}, &log, &picture) == 0) {
      // Touch the last byte of each plane: it must lie inside the input.
      const auto& uv = picture.buffer->plane(1);
      volatile std::uint8_t last = uv.data[(uv.height - 1) * uv.stride + uv.width * 2 - 1];
      (void)last;
    }
    return 0;
  }
  qv::pixel::PixelBufferRef out;
  kx_tile_delta_apply(tiles, data + 1, size - 1, &out);
  return 0;
}
