#pragma once
// The capture services of this desktop: the X display in $DISPLAY, its RandR monitors, MIT-SHM grabs,
// the XFixes cursor, the desktop's idle inhibitor and the best encoders libavcodec offers.

#include "sender/pipeline/capture_platform.h"

KXCapturePlatform kxX11CapturePlatform();
