#include <QPointer>
#include <chrono>

#include "platform/dispatch/main_thread.h"
#include "sender/session/display_sender_session.h"
#include "sender/link/secure/secure_log.h"

namespace {

using namespace std::chrono_literals;

// A receiver that never takes the teardown does not hold the link longer than this.
constexpr auto kTeardownCancelDelay = 2s;

const char* trueOrFalse(bool value) { return value ? "true" : "false"; }

}  // namespace

void KXDisplaySenderSession::stop(bool persistArrangement, const std::string& reason, StopCompletion completion) {
  ++capture_.pictureChangeGeneration;
  takePendingPictureChange();  // applied without the reconnect it waited for
  disarmAutomaticReconnect();
  environment_.suspendAutomaticReconnect("user stopped session");
  stop(Status::plain(Status::Case::stopped), persistArrangement, reason, std::move(completion));
}

void KXDisplaySenderSession::stopFromSharingMenu() {
  kzSecureConnectionLog().notice("capture: stopped by Stop Sharing in the macOS menu bar");
  ++capture_.pictureChangeGeneration;
  takePendingPictureChange();
  disarmAutomaticReconnect();
  environment_.suspendAutomaticReconnect("user stopped session");
  stop(Status::plain(Status::Case::stoppedFromSharingMenu), true, kReasonUserStop);
}

std::string KXDisplaySenderSession::chooseTeardownReason(const std::string& requested) const {
  if (requested != kReasonInternalStop) return requested;
  switch (link_.statusState.kind()) {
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

// Takes the link down in a fixed order. The teardown is handed to the secure channel's send queue behind
// everything queued before it, so it is the link's last packet.
void KXDisplaySenderSession::stop(std::optional<KXDisplaySenderStatusState> resetStatusTo, bool persistArrangement,
                                  const std::string& teardownReason, StopCompletion teardownCompletion) {
  const NotificationHold hold(*this);
  const std::string reason = chooseTeardownReason(teardownReason);
  kzSecureConnectionLog().notice("stop: reason=" + reason + " connected=" + trueOrFalse(link_.isConnected) +
                                 " streaming=" + trueOrFalse(capture_.isStreaming));
  link_.lastTeardownEndedEstablishedSession = capture_.activeProfile.has_value();
  publish(link_.receiverPanelScaling, std::nullopt, &KXDisplaySenderSession::receiverPanelScalingChanged);
  publish(link_.receiverPanelPixels, std::nullopt, &KXDisplaySenderSession::receiverPanelPixelsChanged);

  ++capture_.captureRestartGeneration;
  capture_.isRestartingCaptureAfterWake = false;
  capture_.isRecoveringCaptureInterruption = false;
  display_->beginStop(persistArrangement);

  if (link_.connectTimeoutWorkItem) scheduler().cancel(*link_.connectTimeoutWorkItem);
  link_.connectTimeoutWorkItem.reset();
  if (link_.heartbeatTimer) link_.heartbeatTimer->invalidate();
  link_.heartbeatTimer.reset();
  stopCapture();

  relays_->stop(!environment_.host->anyConnected());
  publish(link_.receiverSupportsOwnDesktop, false, &KXDisplaySenderSession::receiverSupportsOwnDesktopChanged);
  publish(link_.imacShowsOwnDesktop, false, &KXDisplaySenderSession::imacShowsOwnDesktopChanged);
  publish(link_.imacOwnDesktopPromptReason, std::nullopt, &KXDisplaySenderSession::imacOwnDesktopPromptReasonChanged);

  if (link_.sleepDelay) link_.sleepDelay->release();
  if (link_.cableTestGate) link_.cableTestGate->close();
  link_.cableTestGate.reset();
  // The state handler goes first, so that the cancellation below never reaches this session.
  std::shared_ptr<KXSessionConnection> connection = std::move(link_.connection);
  link_.connection.reset();
  link_.receiveLoop->end();
  if (connection) connection->setStateHandler(nullptr);
  sendTeardownAndClose(reason, std::move(connection), std::move(teardownCompletion));

  capture_.activeProfile.reset();
  capture_.activeCodecName.reset();
  capture_.activeCodecType.reset();
  publish(link_.isConnected, false, &KXDisplaySenderSession::isConnectedChanged);
  publish(capture_.isStreaming, false, &KXDisplaySenderSession::isStreamingChanged);
  publish(link_.isCableTesting, false, &KXDisplaySenderSession::isCableTestingChanged);
  link_.isCableTestConnection = false;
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

void KXDisplaySenderSession::sendTeardownAndClose(const std::string& reason,
                                                  std::shared_ptr<KXSessionConnection> connection,
                                                  StopCompletion completion) {
  if (!connection) {
    if (completion) completion();
    return;
  }
  std::optional<KXBytes> frame = makeControlPacket(KXMonitorTeardown{reason});
  if (!frame) {
    connection->cancel();
    if (completion) completion();
    return;
  }
  if (link_.secureSession->state() == KZSecureSession::State::established) {
    emit packetSent(KXMonitorPacketType::teardown, frame->size());
  }
  // The connection is released on the main thread: its queue must never be destroyed by its own thread.
  link_.secureSession->sendTeardownAndReset(
      std::move(*frame), connection,
      [connection, completion = std::move(completion)](std::optional<KZSecureSendError>) mutable {
        connection->cancel();
        qv::dispatch::onMain([connection = std::move(connection), completion = std::move(completion)] {
          if (completion) completion();
        });
      });
  scheduler().schedule(kTeardownCancelDelay, [connection = std::move(connection)] { connection->cancel(); });
}
