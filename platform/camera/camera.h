#pragma once
// A camera delivering NV12 pictures on a thread of its own while it is open; closing it (destroying the
// source) turns the camera off.

#include <functional>
#include <memory>
#include <string>

#include "platform/pixelbuffer/pixel_buffer.h"

namespace qv::camera {

// What the caller would like; a device gives the nearest size and rate it offers.
struct CameraRequest {
  int width = 1280;
  int height = 720;
  int frameRate = 30;
};

// Called for every captured picture, on the camera's thread, in capture order.
using FrameHandler = std::function<void(const qv::pixel::PixelBufferRef& nv12)>;

class CameraSource {
 public:
  // Stops capturing and closes the device; no frame is delivered after it returns.
  virtual ~CameraSource() = default;
  virtual std::string name() const = 0;
};

enum class OpenFailure { none, noDevice, accessDenied, failed };

struct OpenResult {
  std::unique_ptr<CameraSource> source;  // null on failure
  OpenFailure failure = OpenFailure::none;
  std::string error;
};

}  // namespace qv::camera
