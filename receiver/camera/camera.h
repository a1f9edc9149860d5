#pragma once
// The camera relay: while the sender asks for it, the camera is captured on a thread of its own, each
// picture encoded as H.264 (parameter sets as 0x26, frames as 0x27) and queued for the main loop.
// One per receiver, in its context. Session set-up and teardown run in order on the relay's control
// queue.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/camera/camera.h"

inline constexpr std::size_t KX_CAM_FRAME_MAX_BYTES = 4194304;

// Opens the camera the relay captures from (chosen at start-up).
using kx_camera_opener = qv::camera::OpenResult (*)(const qv::camera::CameraRequest& request,
                                                     qv::camera::FrameHandler on_frame);

struct kx_camera_capture;

kx_camera_capture* kx_camera_capture_create(kx_camera_opener opener);
// Stops the relay and waits for its camera to close.
void kx_camera_capture_destroy(kx_camera_capture* camera);

// Asks for the relay; the height is not used (the capture size follows the width). Out-of-range values
// are clamped. While it runs, only the targets change and a key frame is asked for.
void kx_camera_capture_start(kx_camera_capture* camera, long long width, long long height, long long fps);
// Ends the relay: the camera turns off and the queue empties.
void kx_camera_capture_stop(kx_camera_capture* camera);
// True while the relay is asked for or running.
bool kx_camera_capture_is_active(kx_camera_capture* camera);
bool kx_camera_capture_is_running(kx_camera_capture* camera);
// 1 with the oldest queued packet, 0 when none waits.
int kx_camera_capture_pop(kx_camera_capture* camera, std::uint8_t* type, std::vector<std::uint8_t>* bytes);
// The next captured picture is encoded as a key frame (a frame was dropped on its way out).
void kx_camera_capture_request_key_frame(kx_camera_capture* camera);
// Waits until every start and stop asked for so far has run (shut-down, tests).
void kx_camera_capture_settle(kx_camera_capture* camera);

// The 0x26 payload for one SPS and one PPS.
std::vector<std::uint8_t> kx_cam_parameter_sets_packet(const std::vector<std::uint8_t>& sps,
                                                       const std::vector<std::uint8_t>& pps);
