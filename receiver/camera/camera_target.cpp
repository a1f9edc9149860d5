#include "receiver/camera/camera_target.h"

#include <algorithm>

namespace {

constexpr int kLargePresetFrom = 1000;

}  // namespace

int kx_camera_target_width(long long width) {
  if (width <= 0) return KX_CAMERA_WIDTH_DEFAULT;
  return static_cast<int>(std::clamp<long long>(width, KX_CAMERA_WIDTH_MIN, KX_CAMERA_WIDTH_MAX));
}

int kx_camera_target_fps(long long fps) {
  if (fps <= 0) return KX_CAMERA_FPS_DEFAULT;
  return static_cast<int>(std::clamp<long long>(fps, KX_CAMERA_FPS_MIN, KX_CAMERA_FPS_MAX));
}

kx_camera_preset kx_camera_target_preset(int target_width) {
  if (target_width < kLargePresetFrom) return {640, 480};
  return {1280, 720};
}

long long kx_camera_target_bit_rate(int picture_width) { return picture_width < kLargePresetFrom ? 2500000 : 5000000; }
