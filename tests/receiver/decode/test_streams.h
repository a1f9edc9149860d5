#pragma once
// Streams made in the test the way the sender frames them: x264/x265 (ultrafast, zero latency) output
// split into a parameter-set message (0x20 payload) and access units of length-prefixed NAL units.

#include <cstdint>
#include <vector>

namespace qv::test {

struct YuvPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> y, u, v;  // planar 4:2:0, rows packed
};

// A picture with gradients, edges and a moving square, different for each `index`.
YuvPicture makeTestPicture(int width, int height, int index);

struct EncodedStream {
  std::vector<std::uint8_t> paramSets;                 // 0x20 payload
  std::vector<std::vector<std::uint8_t>> accessUnits;  // 0x21 payloads, the first a key frame
};

// codecMarker 1 = H.264, 2 = HEVC. Empty on failure (the test reports it).
EncodedStream encodeStream(int codecMarker, const std::vector<YuvPicture>& pictures, int slices = 1);

double psnr(const std::uint8_t* a, std::size_t aStride, const std::uint8_t* b, std::size_t bStride, int width,
            int height);

}  // namespace qv::test
