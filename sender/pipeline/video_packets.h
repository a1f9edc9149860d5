#pragma once
// The video packets the pipeline builds itself, as whole frames written once: parameter sets (0x20) and
// raw NV12 (0x22).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/pixelbuffer/pixel_buffer.h"
#include "sender/link/wire/byte_buffer.h"

namespace KXVideoPackets {

inline constexpr std::uint8_t kParameterSetCodecH264 = 1;
inline constexpr std::uint8_t kParameterSetCodecHEVC = 2;
inline constexpr std::size_t kRawFrameHeaderSize = 17;
inline constexpr std::uint8_t kRawRangeVideo = 1;
inline constexpr std::uint8_t kRawRangeFull = 2;

// Payload: codec byte, count, then each set behind its 4-byte length. Empty sets are left out; none when
// no set is left or there are more than a count byte can tell.
std::optional<KXBytes> parameterSets(std::uint32_t codecType, const std::vector<std::vector<std::uint8_t>>& sets);

// Payload: the 17-byte header and both planes with their row padding. Our NV12 buffers hold video-range
// samples.
// None when the picture is not NV12 or the frame would exceed the frame limit.
std::optional<KXBytes> rawNV12Frame(const qv::pixel::PixelBuffer& picture);

// The same packet with rows packed (strides equal to the width), its planes written in place by `write`
// through an NV12 buffer over the payload. None for an odd size, a frame over the limit or a false `write`.
std::optional<KXBytes> rawNV12Frame(int width, int height,
                                    const std::function<bool(qv::pixel::PixelBuffer& nv12)>& write);

}  // namespace KXVideoPackets
