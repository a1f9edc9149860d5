#pragma once
// A synthetic camera: a smooth moving pattern at the requested size and rate, for tests and machines
// without a camera. The picture of frame n depends only on n and the size.

#include <cstdint>

#include "platform/camera/camera.h"

namespace qv::camera {

// Draws frame `index` into an NV12 buffer.
void drawSyntheticCameraFrame(qv::pixel::PixelBuffer& nv12, std::int64_t index);

// Delivers frames 0, 1, 2, ... at the requested rate (even sizes, at least 2 x 2).
OpenResult openSyntheticCamera(const CameraRequest& request, FrameHandler onFrame);

}  // namespace qv::camera
