#include <QPointer>

#include "sender/link/secure/peer_log_text.h"
#include "sender/link/secure/secure_log.h"
#include "sender/session/display_sender_session.h"

// The capture of a receiver profile's display, started by the display bring-up with the capture activity
// and the first-frame watchdog. The bring-up decides what a failed start means (fallback display or stop).
QCoro::Task<> KXDisplaySenderSession::startCaptureForBringUp(KXMonitorDisplayProfile profile,
                                                             std::function<void(bool started)> completion) {
  if (!environment_.capturePlatform.makeFrameSource) {
    kzSecureConnectionLog().notice("capture: no capture in this environment; receiver " +
                                   kzPeerLogText(profile.receiverName) + " gets no video");
    completion(false);
    co_return;
  }
  const QPointer<KXDisplaySenderSession> self(this);
  const std::uint64_t generation = capture_.captureRestartGeneration;
  const std::shared_ptr<KXSessionConnection> connection = link_->connection();
  beginCaptureActivity(true);
  const bool ok = co_await startCapture(profile);
  if (!self || !captureStillWanted(generation, connection)) co_return;
  if (ok) {
    if (!capture_.sessionAckSent) setStatus(Status::plain(Status::Case::captureStartedWaitingFirstFrame));
    startFirstFrameWatchdog();
  }
  completion(ok);
}
