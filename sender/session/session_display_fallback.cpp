// The fallback display: while the virtual display cannot be had, a physical display is captured instead,
// and restore probes try from time to time to create the virtual display again and go back to it. A probe
// re-checks its generation and the session's flags after every wait, so a stop or a recovery that begins
// meanwhile ends it before it creates or removes a display.
#include <QPointer>
#include <chrono>

#include "platform/dispatch/coro.h"
#include "sender/display/virtual_display_fallback_policy.h"
#include "sender/link/secure/secure_log.h"
#include "sender/session/display_sender_session.h"

namespace {

using namespace std::chrono_literals;

constexpr int kShareableDisplayQueries = 15;
constexpr auto kShareableDisplayRetryDelay = 100ms;
constexpr const char* kRestoreFailedText = "capture restore after Screen Sharing fallback failed";

qv::dispatch::Duration seconds(double value) {
  return std::chrono::duration_cast<qv::dispatch::Duration>(std::chrono::duration<double>(value));
}

}  // namespace

QCoro::Task<std::optional<qv::display::DisplayInfo>> KXDisplaySenderSession::resolveFallbackMainCaptureDisplay(
    std::uint64_t generation) {
  const QPointer<KXDisplaySenderSession> self(this);
  const std::shared_ptr<KXSessionConnection> connection = link_->connection();
  for (int query = 0; query < kShareableDisplayQueries; ++query) {
    qv::display::DisplayServer* server = displayServices().displayServer();
    const std::vector<qv::display::DisplayInfo> shareable =
        server ? server->displays() : std::vector<qv::display::DisplayInfo>{};
    const std::uint32_t mainID = server ? server->mainDisplayID() : 0;
    for (const qv::display::DisplayInfo& display : shareable) {
      if (mainID == 0 || display.id != mainID) continue;
      kzSecureConnectionLog().info("capture: Screen Sharing fallback using main SCDisplay id=" + std::to_string(mainID));
      co_return display;
    }
    if (!shareable.empty()) {
      kzSecureConnectionLog().info("capture: Screen Sharing fallback using available SCDisplay id=" +
                    std::to_string(shareable.front().id));
      co_return shareable.front();
    }
    if (query == 0) kzSecureConnectionLog().info("capture: Screen Sharing fallback waiting for a shareable display");
    if (query + 1 == kShareableDisplayQueries) break;
    co_await qv::dispatch::sleepFor(scheduler(), kShareableDisplayRetryDelay);
    if (!self || !captureStillWanted(generation, connection)) co_return std::nullopt;
  }
  co_return std::nullopt;
}

bool KXDisplaySenderSession::restoreProbeAllowed() const {
  return display_.virtualDisplayFallbackState.isActive && isConnected() && capture_.activeProfile &&
         !capture_.isRecoveringCaptureInterruption && !capture_.isRestoringVirtualDisplayFromFallback &&
         !capture_.isRestartingCaptureAfterWake;
}

bool KXDisplaySenderSession::restoreStillCurrent(std::uint64_t generation) const {
  return capture_.captureRestartGeneration == generation && isConnected() && capture_.activeProfile &&
         !capture_.isRecoveringCaptureInterruption && !capture_.isRestartingCaptureAfterWake;
}

void KXDisplaySenderSession::scheduleVirtualDisplayRestoreFromFallback(const std::string& reason,
                                                                       double delaySeconds) {
  if (!restoreProbeAllowed()) return;
  capture_.isRestoringVirtualDisplayFromFallback = true;
  runVirtualDisplayRestore(capture_.captureRestartGeneration, *capture_.activeProfile, reason, delaySeconds);
}

QCoro::Task<> KXDisplaySenderSession::runVirtualDisplayRestore(std::uint64_t generation,
                                                               KXMonitorDisplayProfile profile, std::string reason,
                                                               double delaySeconds) {
  const QPointer<KXDisplaySenderSession> self(this);
  // Whoever moved the generation on (a stop, a recovery) has cleared the flag already.
  const auto endProbe = [&] {
    if (capture_.captureRestartGeneration == generation) capture_.isRestoringVirtualDisplayFromFallback = false;
  };
  if (delaySeconds > 0) co_await qv::dispatch::sleepFor(scheduler(), seconds(delaySeconds));
  if (!self) co_return;
  KXVirtualDisplayFallbackState& fallback = display_.virtualDisplayFallbackState;
  if (!restoreStillCurrent(generation) || !fallback.isActive) {
    endProbe();
    co_return;
  }
  const double probedAt = uptime();
  fallback.lastRestoreProbeAt = probedAt;
  fallback.probeCount += 1;

  if (!createVirtualDisplay(profile)) {
    endProbe();  // the fallback capture goes on untouched
    co_return;
  }
  const std::uint32_t createdID = displayServices_->virtualDisplayID();
  kzSecureConnectionLog().notice("capture: virtual display id=" + std::to_string(createdID) +
                                 " candidate created after Screen Sharing fallback (" + reason + ")");
  display_.virtualDisplayFallbackState = {};
  display_.fallbackDisplayID = 0;
  co_await configureCreatedVirtualDisplayIfNeeded();
  if (!self) co_return;
  if (!restoreStillCurrent(generation)) {
    endProbe();
    co_return;
  }

  teardownCapturePipelineOnly();
  beginCaptureActivity(true);
  const bool ok = co_await startCapture(profile);
  if (!self) co_return;
  if (!restoreStillCurrent(generation)) {
    endProbe();
    co_return;
  }
  if (ok) {
    updateStreamingStatusAfterCaptureStart();
    if (capture_.captureSource == KXDisplayCaptureSource::extendedDesktop) {
      scheduleExtendedDesktopRecovery(createdID);
    } else if (!display_.headlessMirrorUsesVirtualDisplay) {
      scheduleDesktopMirrorRecovery(createdID);
    }
    endProbe();
    co_return;
  }
  co_await returnToFallbackAfterFailedRestore(generation, profile, probedAt);
  if (self) endProbe();
}

// The new virtual display does not capture: back to a physical display, or the end of the session. The
// fallback starts afresh but keeps the failed probe as its last one: the display this probe made and removed
// reports a reconfiguration, which must not set off the next probe at once.
QCoro::Task<> KXDisplaySenderSession::returnToFallbackAfterFailedRestore(std::uint64_t generation,
                                                                         KXMonitorDisplayProfile profile,
                                                                         double probedAt) {
  const QPointer<KXDisplaySenderSession> self(this);
  teardownCapturePipelineOnly();
  displayServices_->destroyVirtualDisplay();
  const std::optional<std::uint32_t> fallbackID = KXVirtualDisplayFallbackPolicy::fallbackDisplayID(
      displayServices_->mainDisplayID(), displayServices_->onlineDisplayIDs());
  if (!fallbackID) {
    stopAfterFailedRestore();
    co_return;
  }
  enterVirtualDisplayFallback(*fallbackID);
  display_.virtualDisplayFallbackState.lastRestoreProbeAt = probedAt;
  beginCaptureActivity(true);
  const bool ok = co_await startCapture(profile);
  if (!self || !restoreStillCurrent(generation)) co_return;
  if (ok) {
    updateStreamingStatusAfterCaptureStart();
    kzSecureConnectionLog().error("capture: virtual display restore probe failed; staying in Screen Sharing "
                                  "fallback display " + std::to_string(*fallbackID));
    co_return;
  }
  teardownCapturePipelineOnly();
  stopAfterFailedRestore();
}

void KXDisplaySenderSession::stopAfterFailedRestore() {
  stop(Status::captureError(kRestoreFailedText), true, kReasonInternalStop);
}
