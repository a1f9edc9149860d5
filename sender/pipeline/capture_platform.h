#pragma once
// The platform services a session's capture reaches: the frame and cursor sources, the power and privacy
// layers, the encoders and the process environment (the displays come from the session's display facet).
// The program gives the X11 ones (sender/shell/wiring); tests give synthetic sources and fakes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/capture/cursor_source.h"
#include "platform/capture/frame_source.h"
#include "platform/display/display_types.h"
#include "platform/power/activity.h"
#include "sender/pipeline/hardware_encoder_probe.h"
#include "sender/pipeline/video_pipeline.h"

struct KXCapturePlatform {
  // A BGRA source for `rootRect` of the root; the configuration's size is the rectangle's.
  std::function<std::unique_ptr<qv::capture::FrameSource>(const qv::capture::Rect& rootRect,
                                                          const qv::capture::FrameSourceConfiguration&)>
      makeFrameSource;
  std::function<std::unique_ptr<qv::capture::CursorSource>()> makeCursorSource;
  std::function<std::unique_ptr<qv::power::ActivityToken>(const std::string& reason, bool keepDisplayAwake)>
      beginActivity;
  // 0 on success.
  std::function<int()> declareUserActivity;
  std::function<bool()> screenCaptureAccessGranted;
  // Process-wide, so that its answers are asked once per codec and size. Null: no hardware codec.
  KXHardwareEncoderProbe* encoderProbe = nullptr;
  KXVideoEncoderFactory createEncoder;
  KXNV12Conversion convertToNV12;
  std::function<std::optional<std::string>(const char* name)> environmentVariable;
};

// A display's rectangle of the root as the capture layer names it.
inline qv::capture::Rect kxCaptureRect(const qv::display::Rect& rect) {
  return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}
