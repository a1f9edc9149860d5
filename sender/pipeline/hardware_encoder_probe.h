#pragma once
// Whether this machine can encode a codec at a size, asked of the platform once per codec and size and
// remembered for the life of the object (the session keeps one for the process). Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

// Four-character codec types as 32-bit numbers.
inline constexpr std::uint32_t kKXCodecTypeH264 = 0x61766331;  // 'avc1'
inline constexpr std::uint32_t kKXCodecTypeHEVC = 0x68766331;  // 'hvc1'

class KXHardwareEncoderProbe {
 public:
  // Creates an encoder session of the codec and size and reports whether that worked.
  using Probe = std::function<bool(std::uint32_t codecType, int width, int height)>;

  explicit KXHardwareEncoderProbe(Probe probe) : probe_(std::move(probe)) {}

  bool supports(std::uint32_t codecType, int width, int height);
  // "1635148593-1920x1080" for 'avc1' at 1920 × 1080.
  static std::string cacheKey(std::uint32_t codecType, int width, int height);
  const std::unordered_map<std::string, bool>& cachedHardwareEncoderSupport() const { return cache_; }

 private:
  Probe probe_;
  std::unordered_map<std::string, bool> cache_;
};
