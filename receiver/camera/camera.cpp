#include "receiver/camera/camera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/codec/video_encoder.h"
#include "platform/dispatch/serial_queue.h"
#include "receiver/camera/camera_queue.h"
#include "receiver/camera/camera_targets.h"
#include "receiver/link/packet_types.h"
#include "receiver/wire/big_endian.h"

namespace {

// The encoder and its picture size: touched by the camera's thread while a camera is open, and by the
// control queue once it is closed.
struct sample_state {
  std::unique_ptr<qv::codec::VideoEncoder> encoder;
  int width = 0;
  int height = 0;
  std::int64_t frame_index = 0;
};

}  // namespace

// The relay's state: one per receiver, owned by its context.
struct kx_camera_capture {
  explicit kx_camera_capture(kx_camera_opener opener) : open_camera(opener) {}
  const kx_camera_opener open_camera;
  std::mutex mutex;  // guards the flags, the targets and the queue
  bool wanted = false;
  bool running = false;
  int target_width = KX_CAM_WIDTH_DEFAULT;
  int target_fps = KX_CAM_FPS_DEFAULT;
  bool key_frame_taken = false;  // clear: the next captured picture becomes a key frame
  bool permission_message_shown = false;
  kx_cam_queue queue;
  // Control queue only.
  std::unique_ptr<qv::camera::CameraSource> source;
  sample_state sample;
  // Last, so that it is destroyed (and drained) first.
  qv::dispatch::SerialQueue control_queue{"com.quorvastine.receiver.cam.ctrl"};
};

namespace {

void queue_push(kx_camera_capture& s, std::uint8_t type, const std::uint8_t* bytes, std::size_t size, bool key) {
  std::lock_guard lock(s.mutex);
  if (!s.wanted) return;
  if (kx_cam_queue_push(&s.queue, type, bytes, size, key) == 0) s.key_frame_taken = false;
}

// The encoder's output, on its own thread.
void on_encoded(kx_camera_capture& s, qv::codec::EncodeOutput output) {
  if (!output.ok || !output.frame) return;
  const qv::codec::EncodedFrame& frame = *output.frame;
  if (frame.keyFrame && frame.parameterSets.size() >= 2) {
    const std::vector<std::uint8_t> sets = kx_cam_parameter_sets_packet(frame.parameterSets[0], frame.parameterSets[1]);
    queue_push(s, KX_PKT_CAMERA_PARAMETER_SETS, sets.data(), sets.size(), true);
  }
  const std::size_t size = frame.accessUnit.size();
  if (size < 1 || size > KX_CAM_FRAME_MAX_BYTES) return;
  queue_push(s, KX_PKT_CAMERA_FRAME, frame.accessUnit.data(), size, frame.keyFrame);
}

bool make_encoder(kx_camera_capture& s, int width, int height, int fps) {
  sample_state& sample = s.sample;
  sample.encoder.reset();
  qv::codec::EncoderSettings settings;
  settings.codec = qv::codec::VideoCodec::h264;
  settings.width = width;
  settings.height = height;
  settings.frameRate = fps;
  settings.keyFrameInterval = 2 * fps;
  settings.keyFrameIntervalSeconds = 0;
  settings.averageBitRate = kx_cam_target_bit_rate(width);
  std::string error;
  sample.encoder = qv::codec::createVideoEncoder(
      settings, [&s](qv::codec::EncodeOutput output) { on_encoded(s, std::move(output)); }, &error);
  if (!sample.encoder) {
    std::fprintf(stderr, "[cam] H.264 encoder (%dx%d) failed: %s\n", width, height, error.c_str());
    return false;
  }
  sample.width = width;
  sample.height = height;
  sample.frame_index = 0;
  std::fprintf(stderr, "[cam] H.264 encoder ready: %dx%d @ %dfps (%lld kbps)\n", width, height, fps,
               kx_cam_target_bit_rate(width) / 1000);
  return true;
}

// Each captured picture, on the camera's thread.
void on_frame(kx_camera_capture& s, const qv::pixel::PixelBufferRef& picture) {
  if (!picture || picture->width() <= 0 || picture->height() <= 0) return;
  bool force_key = false;
  int fps = KX_CAM_FPS_DEFAULT;
  {
    std::lock_guard lock(s.mutex);
    if (!s.wanted) return;
    force_key = !s.key_frame_taken;
    s.key_frame_taken = true;
    fps = s.target_fps;
  }
  sample_state& sample = s.sample;
  if (!sample.encoder || sample.width != picture->width() || sample.height != picture->height()) {
    if (!make_encoder(s, picture->width(), picture->height(), fps)) return;
    force_key = true;
  }
  const std::int64_t pts = sample.frame_index++ * 1000000000LL / fps;
  sample.encoder->encode(picture, pts, force_key);
}

void report_open_failure(kx_camera_capture& s, const qv::camera::OpenResult& result) {
  switch (result.failure) {
    case qv::camera::OpenFailure::noDevice:
      std::fprintf(stderr, "[cam] no built-in or external camera found on Receiver\n");
      break;
    case qv::camera::OpenFailure::accessDenied: {
      std::lock_guard lock(s.mutex);
      if (s.permission_message_shown) break;
      s.permission_message_shown = true;
      std::fprintf(stderr, "[cam] Receiver lacks Camera permission (this user may not open %s)\n",
                   result.error.c_str());
      break;
    }
    default: std::fprintf(stderr, "[cam] camera open failed: %s\n", result.error.c_str());
  }
}

void start_session_on_ctrl_queue(kx_camera_capture& s) {
  if (s.source) return;
  qv::camera::CameraRequest request;
  {
    std::lock_guard lock(s.mutex);
    if (!s.wanted) return;
    const kx_cam_preset preset = kx_cam_target_preset(s.target_width);
    request = {preset.width, preset.height, s.target_fps};
  }
  qv::camera::OpenResult opened =
      s.open_camera(request, [&s](const qv::pixel::PixelBufferRef& picture) { on_frame(s, picture); });
  if (!opened.source) {
    report_open_failure(s, opened);
    return;
  }
  {
    std::lock_guard lock(s.mutex);
    kx_cam_queue_clear(&s.queue);
    s.key_frame_taken = false;
    s.running = true;
  }
  s.source = std::move(opened.source);
  std::fprintf(stderr, "[cam] Receiver camera started: %s\n", s.source->name().c_str());
}

void stop_session_on_ctrl_queue(kx_camera_capture& s) {
  s.source.reset();  // joins the camera's thread: the encoder is ours now
  s.sample.encoder.reset();
  s.sample.width = s.sample.height = 0;
  {
    std::lock_guard lock(s.mutex);
    s.running = false;
    kx_cam_queue_clear(&s.queue);
  }
  std::fprintf(stderr, "[cam] Receiver camera stopped (LED off)\n");
}

}  // namespace

std::vector<std::uint8_t> kx_cam_parameter_sets_packet(const std::vector<std::uint8_t>& sps,
                                                       const std::vector<std::uint8_t>& pps) {
  std::vector<std::uint8_t> out(10 + sps.size() + pps.size());
  out[0] = 1;
  out[1] = 2;
  kx_big_endian_write32(out.data() + 2, static_cast<std::uint32_t>(sps.size()));
  std::copy(sps.begin(), sps.end(), out.begin() + 6);
  kx_big_endian_write32(out.data() + 6 + sps.size(), static_cast<std::uint32_t>(pps.size()));
  std::copy(pps.begin(), pps.end(), out.begin() + 10 + static_cast<std::ptrdiff_t>(sps.size()));
  return out;
}

kx_camera_capture* kx_camera_capture_create(kx_camera_opener opener) { return new kx_camera_capture(opener); }

void kx_camera_capture_destroy(kx_camera_capture* camera) {
  if (camera == nullptr) return;
  kx_camera_capture_stop(camera);
  kx_camera_capture_settle(camera);
  delete camera;
}

void kx_camera_capture_start(kx_camera_capture* camera, long long width, long long, long long fps) {
  kx_camera_capture& s = *camera;
  {
    std::lock_guard lock(s.mutex);
    const bool running = s.wanted && s.running;
    s.wanted = true;
    s.target_width = kx_cam_target_width(width);
    s.target_fps = kx_cam_target_fps(fps);
    s.key_frame_taken = false;
    if (running) return;
  }
  s.control_queue.async([&s] { start_session_on_ctrl_queue(s); });
}

void kx_camera_capture_stop(kx_camera_capture* camera) {
  kx_camera_capture& s = *camera;
  {
    std::lock_guard lock(s.mutex);
    const bool was_active = s.wanted || s.running;
    s.wanted = false;
    if (!was_active) return;
  }
  s.control_queue.async([&s] {
    if (s.source) stop_session_on_ctrl_queue(s);
  });
}

bool kx_camera_capture_is_active(kx_camera_capture* camera) {
  kx_camera_capture& s = *camera;
  std::lock_guard lock(s.mutex);
  return s.wanted || s.running;
}

bool kx_camera_capture_is_running(kx_camera_capture* camera) {
  kx_camera_capture& s = *camera;
  std::lock_guard lock(s.mutex);
  return s.running;
}

int kx_camera_capture_pop(kx_camera_capture* camera, std::uint8_t* type, std::vector<std::uint8_t>* bytes) {
  kx_camera_capture& s = *camera;
  kx_cam_packet packet;
  {
    std::lock_guard lock(s.mutex);
    if (kx_cam_queue_pop(&s.queue, &packet) == 0) return 0;
  }
  *type = packet.type;
  *bytes = std::move(packet.bytes);
  return 1;
}

void kx_camera_capture_request_key_frame(kx_camera_capture* camera) {
  kx_camera_capture& s = *camera;
  std::lock_guard lock(s.mutex);
  s.key_frame_taken = false;
}

void kx_camera_capture_settle(kx_camera_capture* camera) {
  camera->control_queue.sync([] {});
}
