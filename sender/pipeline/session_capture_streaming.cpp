#include <QPointer>

#include "sender/link/secure/secure_log.h"
#include "sender/link/session/display_sender_session.h"

// The first capture of a receiver profile: a start that fails ends the session, with the permission
// failure told apart so that no automatic reconnect runs into it again.
QCoro::Task<> KXDisplaySenderSession::beginStreaming(KXMonitorDisplayProfile profile) {
  if (!environment_.capturePlatform.makeFrameSource) {
    kzSecureConnectionLog().notice("capture: no capture in this environment; receiver " + profile.receiverName +
                                   " gets no video");
    co_return;
  }
  const QPointer<KXDisplaySenderSession> self(this);
  const std::uint64_t generation = capture_.captureRestartGeneration;
  const std::shared_ptr<KXSessionConnection> connection = link_.connection;
  capture_.sessionAckSent = false;
  beginCaptureActivity(true);
  const bool ok = co_await startCapture(profile);
  if (!self || !captureStillWanted(generation, connection)) co_return;
  if (ok) {
    if (!capture_.sessionAckSent) setStatus(Status::plain(Status::Case::captureStartedWaitingFirstFrame));
    startFirstFrameWatchdog();
    co_return;
  }
  teardownCapturePipelineOnly();
  if (capture_.captureBlockedByScreenRecordingPermission) {
    capture_.captureBlockedByScreenRecordingPermission = false;
    environment_.suspendAutomaticReconnect("screen recording permission required");
    disarmAutomaticReconnect();
    stop(std::nullopt, false, kReasonScreenRecordingPermission);
    co_return;
  }
  stop(std::nullopt, true, kReasonInternalStop);
}
