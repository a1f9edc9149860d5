#pragma once
// The first V4L2 capture device (/dev/video0, 1, ...) through libv4l2, which converts whatever the device
// sends (YUYV, MJPEG, ...) to planar YUV 4:2:0; frames are handed on as NV12. The device is asked for the
// requested size and rate and gives the nearest it offers. A device node this user may not open counts as
// refused access.

#include "platform/camera/camera.h"

namespace qv::camera {

OpenResult openV4L2Camera(const CameraRequest& request, FrameHandler onFrame);

}  // namespace qv::camera
