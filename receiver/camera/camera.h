#pragma once
// The camera relay: while the sender asks for it, the camera is captured on a thread of its own, each
// picture encoded as H.264 (parameter sets as 0x26, frames as 0x27) and queued for the main loop.
// Process-wide: one camera, one relay. Session set-up and teardown run in order on the relay's control
// queue. QV_RECEIVER_CAMERA=synthetic captures a moving test pattern instead of the first V4L2 device.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t KX_CAMERA_FRAME_MAX_BYTES = 4194304;

// Asks for the relay; the height is not used (the capture size follows the width). Out-of-range values
// are clamped. While it runs, only the targets change and a key frame is asked for.
void kx_camera_capture_start(long long width, long long height, long long fps);
// Ends the relay: the camera turns off and the queue empties.
void kx_camera_capture_stop();
// True while the relay is asked for or running.
bool kx_camera_capture_is_active();
bool kx_camera_capture_is_running();
// 1 with the oldest queued packet, 0 when none waits.
int kx_camera_capture_pop(std::uint8_t* type, std::vector<std::uint8_t>* bytes);
// The next captured picture is encoded as a key frame (a frame was dropped on its way out).
void kx_camera_capture_request_key_frame();
// Waits until every start and stop asked for so far has run (shut-down, tests).
void kx_camera_capture_settle();

// The 0x26 payload for one SPS and one PPS.
std::vector<std::uint8_t> kx_camera_parameter_sets_packet(const std::vector<std::uint8_t>& sps,
                                                          const std::vector<std::uint8_t>& pps);
