#pragma once
// What the sender may ask of the camera relay, clamped to what it serves.

inline constexpr int KX_CAMERA_WIDTH_DEFAULT = 1280;
inline constexpr int KX_CAMERA_WIDTH_MIN = 320;
inline constexpr int KX_CAMERA_WIDTH_MAX = 1920;
inline constexpr int KX_CAMERA_FPS_DEFAULT = 30;
inline constexpr int KX_CAMERA_FPS_MIN = 15;
inline constexpr int KX_CAMERA_FPS_MAX = 30;

// 1280 when not positive, else clamped to 320..1920.
int kx_camera_target_width(long long width);
// 30 when not positive, else clamped to 15..30.
int kx_camera_target_fps(long long fps);

struct kx_camera_preset {
  int width;
  int height;
};
// The capture size for a target width: 640 x 480 below 1000, else 1280 x 720.
kx_camera_preset kx_camera_target_preset(int target_width);
// Average bit rate of the encoder for a picture width.
long long kx_camera_target_bit_rate(int picture_width);
