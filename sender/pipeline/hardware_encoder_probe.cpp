#include "hardware_encoder_probe.h"

std::string KXHardwareEncoderProbe::cacheKey(std::uint32_t codecType, int width, int height) {
  return std::to_string(codecType) + "-" + std::to_string(width) + "x" + std::to_string(height);
}

bool KXHardwareEncoderProbe::supports(std::uint32_t codecType, int width, int height) {
  const std::string key = cacheKey(codecType, width, height);
  if (auto found = cache_.find(key); found != cache_.end()) return found->second;
  const bool supported = probe_(codecType, width, height);
  cache_.emplace(key, supported);
  return supported;
}
