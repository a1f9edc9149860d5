#include "sender/session/display_sender_session.h"

namespace {

// What the receiver's camera is asked for.
constexpr std::int64_t kCameraWidth = 1280;
constexpr std::int64_t kCameraHeight = 720;
constexpr std::int64_t kCameraFramesPerSecond = 30;

}  // namespace

// Asks the receiver to start or stop its camera (0x3B). The preview window comes with the camera relay.
void KXDisplaySenderSession::setCameraRelayActive(bool active, bool) {
  const KXMonitorCameraControl control{active, kCameraWidth, kCameraHeight, kCameraFramesPerSecond};
  if (std::optional<KXBytes> packet = makeControlPacket(control)) send(std::move(*packet));
}
