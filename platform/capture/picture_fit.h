#pragma once
// How a picture of one size is shown in a picture of another: scaled to fit with its aspect ratio kept and
// centred, black bars on the rest. The scaling source draws pictures this way; the pointer sent beside them
// has to be placed the same way.

#include "platform/capture/frame_source.h"

namespace qv::capture {

// Where a width × height picture lands when fitted into an outWidth × outHeight one.
Rect fittedRect(int width, int height, int outWidth, int outHeight);

}  // namespace qv::capture
