#include "sender/shell/wiring/x11_capture_platform.h"

#include <cstdlib>

#include "platform/capture/capture_x11.h"
#include "platform/capture/cursor_x11.h"
#include "platform/codec/nv12_conversion.h"
#include "platform/codec/video_encoder.h"
#include "platform/privacy/screen_capture_access.h"

namespace {

bool encoderWorks(std::uint32_t codecType, int width, int height) {
  qv::codec::EncoderSettings settings;
  settings.codec = codecType == kKXCodecTypeHEVC ? qv::codec::VideoCodec::hevc : qv::codec::VideoCodec::h264;
  settings.width = width;
  settings.height = height;
  settings.averageBitRate = 10'000'000;
  std::string error;
  return qv::codec::createVideoEncoder(settings, [](qv::codec::EncodeOutput) {}, &error) != nullptr;
}

KXHardwareEncoderProbe& processEncoderProbe() {
  static KXHardwareEncoderProbe probe(encoderWorks);
  return probe;
}

}  // namespace

KXCapturePlatform kxX11CapturePlatform() {
  KXCapturePlatform platform;
  platform.makeFrameSource = [](const qv::capture::Rect& rootRect,
                                const qv::capture::FrameSourceConfiguration& configuration) {
    return std::make_unique<qv::capture::X11FrameSource>(qv::capture::X11CaptureTarget{"", rootRect}, configuration);
  };
  platform.makeCursorSource = [] { return std::make_unique<qv::capture::X11CursorSource>(""); };
  platform.beginActivity = &qv::power::beginActivity;
  platform.declareUserActivity = &qv::power::declareUserActivity;
  platform.screenCaptureAccessGranted = [] { return qv::privacy::checkScreenCaptureAccess().granted(); };
  platform.encoderProbe = &processEncoderProbe();
  platform.createEncoder = &qv::codec::createVideoEncoder;
  platform.convertToNV12 = [](const qv::pixel::PixelBuffer& bgra, qv::pixel::PixelBuffer& nv12) {
    return qv::codec::convertBGRAToNV12(bgra, nv12);
  };
  platform.environmentVariable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  return platform;
}
