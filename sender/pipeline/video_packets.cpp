#include "video_packets.h"

#include <cstring>
#include <limits>

#include "sender/link/wire/monitor_protocol.h"
#include "sender/pipeline/hardware_encoder_probe.h"

namespace {

void putU32(std::uint8_t* out, std::uint64_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

namespace KXVideoPackets {

std::optional<KXBytes> parameterSets(std::uint32_t codecType, const std::vector<std::vector<std::uint8_t>>& sets) {
  std::size_t count = 0;
  std::size_t size = 2;
  for (const auto& set : sets) {
    if (set.empty()) continue;
    count += 1;
    size += 4 + set.size();
  }
  if (count == 0 || count > std::numeric_limits<std::uint8_t>::max()) return std::nullopt;
  return KXMonitorProtocol::makeFramedPacket(
      KXMonitorPacketType::videoParameterSets, static_cast<std::int64_t>(size), [&](std::span<std::uint8_t> payload) {
        payload[0] = codecType == kKXCodecTypeHEVC ? kParameterSetCodecHEVC : kParameterSetCodecH264;
        payload[1] = static_cast<std::uint8_t>(count);
        std::size_t offset = 2;
        for (const auto& set : sets) {
          if (set.empty()) continue;
          putU32(&payload[offset], set.size());
          std::memcpy(&payload[offset + 4], set.data(), set.size());
          offset += 4 + set.size();
        }
        return true;
      });
}

std::optional<KXBytes> rawNV12Frame(int width, int height,
                                    const std::function<bool(qv::pixel::PixelBuffer& nv12)>& write) {
  if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0 || width > qv::pixel::kMaxSide ||
      height > qv::pixel::kMaxSide) {
    return std::nullopt;
  }
  const auto stride = static_cast<std::size_t>(width);
  const std::size_t lumaBytes = stride * static_cast<std::size_t>(height);
  const std::size_t size = kRawFrameHeaderSize + lumaBytes + lumaBytes / 2;
  return KXMonitorProtocol::makeFramedPacket(
      KXMonitorPacketType::rawFrame, static_cast<std::int64_t>(size), [&](std::span<std::uint8_t> payload) {
        payload[0] = kRawRangeVideo;
        putU32(&payload[1], static_cast<std::uint64_t>(width));
        putU32(&payload[5], static_cast<std::uint64_t>(height));
        putU32(&payload[9], stride);
        putU32(&payload[13], stride);
        std::uint8_t* luma = &payload[kRawFrameHeaderSize];
        const qv::pixel::Plane planes[2] = {{luma, stride, width, height},
                                            {luma + lumaBytes, stride, width / 2, height / 2}};
        qv::pixel::PixelBuffer nv12(qv::pixel::PixelFormat::NV12, width, height, planes, 2, nullptr);
        return write(nv12);
      });
}

std::optional<KXBytes> rawNV12Frame(const qv::pixel::PixelBuffer& picture) {
  if (picture.format() != qv::pixel::PixelFormat::NV12 || picture.planeCount() < 2) return std::nullopt;
  const qv::pixel::Plane& luma = picture.plane(0);
  const qv::pixel::Plane& chroma = picture.plane(1);
  const std::size_t lumaBytes = static_cast<std::size_t>(luma.height) * luma.stride;
  const std::size_t chromaBytes = static_cast<std::size_t>(chroma.height) * chroma.stride;
  const std::size_t size = kRawFrameHeaderSize + lumaBytes + chromaBytes;
  return KXMonitorProtocol::makeFramedPacket(
      KXMonitorPacketType::rawFrame, static_cast<std::int64_t>(size), [&](std::span<std::uint8_t> payload) {
        payload[0] = kRawRangeVideo;
        putU32(&payload[1], static_cast<std::uint64_t>(luma.width));
        putU32(&payload[5], static_cast<std::uint64_t>(luma.height));
        putU32(&payload[9], luma.stride);
        putU32(&payload[13], chroma.stride);
        std::memcpy(&payload[kRawFrameHeaderSize], luma.data, lumaBytes);
        std::memcpy(&payload[kRawFrameHeaderSize + lumaBytes], chroma.data, chromaBytes);
        return true;
      });
}

}  // namespace KXVideoPackets
