#pragma once
// The camera room of the receiver context: the camera relay.

#include "receiver/camera/camera.h"

struct kx_camera_context {
  kx_camera_capture* capture = nullptr;  // from start-up to shut-down
};
