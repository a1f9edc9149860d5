// A capture stream that stops by itself. A recoverable stop (the captured display went away, the display
// server reset) keeps the link and rebuilds the capture in place: back on the virtual display if it is
// still online, on a new one otherwise, or for the time being on a physical display. Anything else ends
// the session. The recovery re-checks its generation after every wait, so a stop or a newer recovery ends it.
#include <QPointer>
#include <algorithm>
#include <chrono>

#include "platform/dispatch/coro.h"
#include "sender/display/virtual_display_fallback_policy.h"
#include "sender/link/secure/secure_log.h"
#include "sender/session/display_sender_session.h"

namespace {

const char* kindName(qv::capture::StreamErrorKind kind) {
  switch (kind) {
    case qv::capture::StreamErrorKind::targetGone:
      return "targetGone";
    case qv::capture::StreamErrorKind::serverLost:
      return "serverLost";
    case qv::capture::StreamErrorKind::failed:
      break;
  }
  return "failed";
}

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

qv::dispatch::Duration seconds(double value) {
  return std::chrono::duration_cast<qv::dispatch::Duration>(std::chrono::duration<double>(value));
}

}  // namespace

void KXDisplaySenderSession::handleCaptureStreamStop(const std::shared_ptr<KXVideoPipeline>& pipeline,
                                                     const qv::capture::StreamError& error) {
  if (!pipeline || capture_.pipeline != pipeline) return;  // a capture that was replaced meanwhile
  kzSecureConnectionLog().error(std::string("capture: delegate stopped domain=qv.capture.stream code=") +
                                kindName(error.kind));
  if (isConnected() && capture_.activeProfile && KXVirtualDisplayFallbackPolicy::isRecoverableStreamError(error)) {
    scheduleRecoverableCaptureInterruption(error);
    return;
  }
  setStatus(Status::captureError(formattedCaptureErrorMessage(error.description)));
  stop(std::nullopt, true, kReasonInternalStop);
}

// The grab of a display that left the desktop goes on reading its old rectangle: its removal is the stop.
void KXDisplaySenderSession::handleCapturedDisplayRemoved(std::uint32_t displayID) {
  if (displayID == 0 || displayID != capture_.capturedDisplayID) return;
  handleCaptureStreamStop(capture_.pipeline, {qv::capture::StreamErrorKind::targetGone,
                                              "captured display " + std::to_string(displayID) + " was removed"});
}

void KXDisplaySenderSession::scheduleRecoverableCaptureInterruption(const qv::capture::StreamError& error) {
  if (!isConnected() || !capture_.activeProfile || capture_.isRecoveringCaptureInterruption) return;
  capture_.isRecoveringCaptureInterruption = true;
  display_->abandonRestoreProbe();
  capture_.isRestartingCaptureAfterWake = false;
  const std::uint64_t generation = ++capture_.captureRestartGeneration;
  kzSecureConnectionLog().error("capture: recoverable stream interruption (" + error.description +
                                "); keeping receiver connection alive");
  teardownCapturePipelineOnly();
  runCaptureInterruptionRecovery(generation, *capture_.activeProfile, error);
}

bool KXDisplaySenderSession::recoveryStillCurrent(std::uint64_t generation) const {
  return capture_.captureRestartGeneration == generation && isConnected() && capture_.activeProfile;
}

QCoro::Task<> KXDisplaySenderSession::runCaptureInterruptionRecovery(std::uint64_t generation,
                                                                     KXMonitorDisplayProfile profile,
                                                                     qv::capture::StreamError error) {
  const QPointer<KXDisplaySenderSession> self(this);
  const auto endRecovery = [&] {
    if (capture_.captureRestartGeneration == generation) capture_.isRecoveringCaptureInterruption = false;
  };
  const auto& delays = KXVirtualDisplayFallbackPolicy::recoveryRetryDelaysSeconds;
  for (std::size_t attempt = 1; attempt <= delays.size(); ++attempt) {
    co_await qv::dispatch::sleepFor(scheduler(), seconds(delays[attempt - 1]));
    if (!self) co_return;
    if (!recoveryStillCurrent(generation)) {
      endRecovery();
      co_return;
    }
    const KXRecoveryStep step = co_await recoverCaptureOnce(generation, profile, static_cast<int>(attempt));
    if (!self) co_return;
    if (step != KXRecoveryStep::failed) {
      endRecovery();
      co_return;
    }
    kzSecureConnectionLog().error("capture: recovery attempt " + std::to_string(attempt) +
                                  " did not find an online display yet; retrying");
  }
  if (capture_.captureRestartGeneration != generation) co_return;
  if (isConnected()) {
    kzSecureConnectionLog().error("capture: recoverable interruption exhausted all retries; stopping session");
    setStatus(Status::captureError(formattedCaptureErrorMessage(error.description)));
    stop(std::nullopt, true, kReasonInternalStop);
  }
  endRecovery();
}

// One attempt: reattach, recreate, then a physical display. `stale` when the session moved on meanwhile.
QCoro::Task<KXDisplaySenderSession::KXRecoveryStep> KXDisplaySenderSession::recoverCaptureOnce(
    std::uint64_t generation, const KXMonitorDisplayProfile& profile, int attempt) {
  const QPointer<KXDisplaySenderSession> self(this);
  const auto stale = [&] { return !self || !recoveryStillCurrent(generation); };

  const std::uint32_t existingID = displayServices().virtualDisplayID();
  if (existingID != 0 && contains(displayServices().onlineDisplayIDs(), existingID)) {
    display_->leaveVirtualDisplayFallback();
    beginCaptureActivity(true);
    const bool ok = co_await startCapture(profile);
    if (stale()) co_return KXRecoveryStep::stale;
    if (ok) {
      updateStreamingStatusAfterCaptureStart();
      kzSecureConnectionLog().notice("capture: reattached to existing virtual display id=" +
                                     std::to_string(existingID));
      co_return KXRecoveryStep::done;
    }
    teardownCapturePipelineOnly();
  }

  if (displayServices().virtualDisplayID() != 0) displayServices().destroyVirtualDisplay();
  if (display_->createVirtualDisplay(profile)) {
    display_->leaveVirtualDisplayFallback();
    co_await display_->configureCreatedVirtualDisplayIfNeeded();
    if (stale()) co_return KXRecoveryStep::stale;
    beginCaptureActivity(true);
    const bool ok = co_await startCapture(profile);
    if (stale()) co_return KXRecoveryStep::stale;
    const std::uint32_t createdID = displayServices().virtualDisplayID();
    if (ok) {
      display_->scheduleRecoveryAfterCaptureStart(createdID);
      updateStreamingStatusAfterCaptureStart();
      kzSecureConnectionLog().notice("capture: recreated virtual display id=" + std::to_string(createdID) +
                                     " on attempt " + std::to_string(attempt));
      co_return KXRecoveryStep::done;
    }
    teardownCapturePipelineOnly();
    displayServices().destroyVirtualDisplay();
  }

  const std::optional<std::uint32_t> fallbackID = KXVirtualDisplayFallbackPolicy::fallbackDisplayID(
      displayServices().mainDisplayID(), displayServices().onlineDisplayIDs());
  if (!fallbackID) co_return KXRecoveryStep::failed;
  display_->enterVirtualDisplayFallback(*fallbackID);
  beginCaptureActivity(true);
  const bool ok = co_await startCapture(profile);
  if (stale()) co_return KXRecoveryStep::stale;
  if (ok) {
    updateStreamingStatusAfterCaptureStart();
    kzSecureConnectionLog().notice("capture: switched to temporary main-display fallback id=" +
                                   std::to_string(*fallbackID) + " (receiver stays connected)");
    co_return KXRecoveryStep::done;
  }
  teardownCapturePipelineOnly();
  co_return KXRecoveryStep::failed;
}
