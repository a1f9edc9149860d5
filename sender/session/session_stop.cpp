#include <QPointer>

#include "sender/session/display_sender_session.h"
#include "sender/link/secure/secure_log.h"

namespace {

const char* trueOrFalse(bool value) { return value ? "true" : "false"; }

}  // namespace

void KXDisplaySenderSession::stop(bool persistArrangement, const std::string& reason, StopCompletion completion) {
  ++capture_.pictureChangeGeneration;
  takePendingPictureChange();  // applied without the reconnect it waited for
  link_->disarmAutomaticReconnect();
  environment_.suspendAutomaticReconnect("user stopped session");
  stop(Status::plain(Status::Case::stopped), persistArrangement, reason, std::move(completion));
}

void KXDisplaySenderSession::stopFromSharingMenu() {
  kzSecureConnectionLog().notice("capture: stopped by Stop Sharing in the macOS menu bar");
  ++capture_.pictureChangeGeneration;
  takePendingPictureChange();
  link_->disarmAutomaticReconnect();
  environment_.suspendAutomaticReconnect("user stopped session");
  stop(Status::plain(Status::Case::stoppedFromSharingMenu), true, kReasonUserStop);
}

std::string KXDisplaySenderSession::chooseTeardownReason(const std::string& requested) const {
  if (requested != kReasonInternalStop) return requested;
  switch (link_->statusState().kind()) {
    case Status::Case::captureError:
    case Status::Case::captureDesktopError:
    case Status::Case::noShareableDisplay:
    case Status::Case::virtualDisplayCreationFailed:
      return kReasonCaptureFailed;
    case Status::Case::hevcNoFrames:
    case Status::Case::noFirstFrame:
      return kReasonNoFrames;
    default:
      return requested;
  }
}

// Takes the session down in a fixed order; the link's teardown is its last packet.
void KXDisplaySenderSession::stop(std::optional<KXDisplaySenderStatusState> resetStatusTo, bool persistArrangement,
                                  const std::string& teardownReason, StopCompletion teardownCompletion) {
  const NotificationHold hold(*this);
  const std::string reason = chooseTeardownReason(teardownReason);
  kzSecureConnectionLog().notice("stop: reason=" + reason + " connected=" + trueOrFalse(link_->isConnected()) +
                                 " streaming=" + trueOrFalse(capture_.isStreaming));
  link_->forgetReceiverPanel(capture_.activeProfile.has_value());

  ++capture_.captureRestartGeneration;
  capture_.isRestartingCaptureAfterWake = false;
  capture_.isRecoveringCaptureInterruption = false;
  display_->beginStop(persistArrangement);

  link_->stopTimers();
  stopCapture();

  relays_->stop(!environment_.host->anyConnected());
  link_->forgetReceiverView();

  link_->close(reason, std::move(teardownCompletion));

  capture_.activeProfile.reset();
  capture_.activeCodecName.reset();
  capture_.activeCodecType.reset();
  link_->publishDisconnected();
  publish(capture_.isStreaming, false, &KXDisplaySenderSession::isStreamingChanged);
  link_->endCableTestConnection();
  if (resetStatusTo) setStatus(*resetStatusTo);
  refreshLocalizedText();

  liveMetrics_->setSenderFPS(0);
  capture_.sentSnapshot = 0;
  publish(capture_.encoderStruggling, false, &KXDisplaySenderSession::encoderStrugglingChanged);
  capture_.sessionAckSent = false;
  publish(capture_.captureDisplayText, storeText("sender.capture_display.na"),
          &KXDisplaySenderSession::captureDisplayTextChanged);
  display_->finishStop();
}
