#include "sender/session/display_sender_session.h"

KXCaptureDisplay KXDisplaySenderSession::captureDisplay() const {
  std::uint32_t displayID = displayServices_->virtualDisplayID();
  if (display_.virtualDisplayFallbackState.isActive) {
    displayID = display_.fallbackDisplayID;
  } else if (capture_.captureSource == KXDisplayCaptureSource::desktopMirror &&
             !display_.headlessMirrorUsesVirtualDisplay) {
    // A mirror shows the main display's picture; the root holds it only once, at the main display.
    displayID = displayServices_->mainDisplayID();
  }
  if (displayID == 0) return {};
  return {displayID, displayServices_->displayRootRect(displayID)};
}
