// The fallback display: while the virtual display cannot be had, a physical display is captured instead,
// and restore probes try from time to time to create the virtual display again and go back to it. A probe
// re-checks the capture's generation and the session's flags after every wait, so a stop or a recovery that
// begins meanwhile ends it before it creates or removes a display.
#include <chrono>

#include "platform/dispatch/coro.h"
#include "sender/display/display_facet.h"
#include "sender/display/virtual_display_fallback_policy.h"
#include "sender/link/secure/secure_log.h"

namespace {

using namespace std::chrono_literals;
using Status = KXDisplaySenderStatusState;

constexpr int kShareableDisplayQueries = 15;
constexpr auto kShareableDisplayRetryDelay = 100ms;
constexpr const char* kRestoreFailedText = "capture restore after Screen Sharing fallback failed";
constexpr const char* kReasonInternalStop = "sender_internal_stop";

qv::dispatch::Duration seconds(double value) {
  return std::chrono::duration_cast<qv::dispatch::Duration>(std::chrono::duration<double>(value));
}

}  // namespace

QCoro::Task<std::optional<qv::display::DisplayInfo>> KXDisplayFacet::resolveFallbackMainCaptureDisplay(
    std::uint64_t generation) {
  const std::weak_ptr<const bool> self = lifetime_;
  const std::shared_ptr<const void> link = host_.currentLink();
  for (int query = 0; query < kShareableDisplayQueries; ++query) {
    qv::display::DisplayServer* server = services_->displayServer();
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
    co_await qv::dispatch::sleepFor(host_.scheduler(), kShareableDisplayRetryDelay);
    if (!alive(self) || host_.captureRestartGeneration() != generation || !link || host_.currentLink() != link)
      co_return std::nullopt;
  }
  co_return std::nullopt;
}

bool KXDisplayFacet::restoreProbeAllowed() const {
  return fallbackState_.isActive && host_.isConnected() && host_.activeProfile() &&
         !host_.isRecoveringCaptureInterruption() && !isRestoringVirtualDisplayFromFallback_ &&
         !host_.isRestartingCaptureAfterWake();
}

bool KXDisplayFacet::restoreStillCurrent(std::uint64_t generation) const {
  return host_.captureRestartGeneration() == generation && host_.isConnected() && host_.activeProfile() &&
         !host_.isRecoveringCaptureInterruption() && !host_.isRestartingCaptureAfterWake();
}

void KXDisplayFacet::scheduleVirtualDisplayRestoreFromFallback(const std::string& reason, double delaySeconds) {
  if (!restoreProbeAllowed()) return;
  isRestoringVirtualDisplayFromFallback_ = true;
  runVirtualDisplayRestore(host_.captureRestartGeneration(), *host_.activeProfile(), reason, delaySeconds);
}

QCoro::Task<> KXDisplayFacet::runVirtualDisplayRestore(std::uint64_t generation, KXMonitorDisplayProfile profile,
                                                       std::string reason, double delaySeconds) {
  const std::weak_ptr<const bool> self = lifetime_;
  // Whoever moved the generation on (a stop, a recovery) has cleared the flag already.
  const auto endProbe = [&] {
    if (host_.captureRestartGeneration() == generation) isRestoringVirtualDisplayFromFallback_ = false;
  };
  if (delaySeconds > 0) co_await qv::dispatch::sleepFor(host_.scheduler(), seconds(delaySeconds));
  if (!alive(self)) co_return;
  if (!restoreStillCurrent(generation) || !fallbackState_.isActive) {
    endProbe();
    co_return;
  }
  const double probedAt = host_.scheduler().clock().uptimeSeconds();
  fallbackState_.lastRestoreProbeAt = probedAt;
  fallbackState_.probeCount += 1;

  if (!createVirtualDisplay(profile)) {
    endProbe();  // the fallback capture goes on untouched
    co_return;
  }
  const std::uint32_t createdID = services_->virtualDisplayID();
  kzSecureConnectionLog().notice("capture: virtual display id=" + std::to_string(createdID) +
                                 " candidate created after Screen Sharing fallback (" + reason + ")");
  leaveVirtualDisplayFallback();
  co_await configureCreatedVirtualDisplayIfNeeded();
  if (!alive(self)) co_return;
  if (!restoreStillCurrent(generation)) {
    endProbe();
    co_return;
  }

  host_.stopCapturePipeline();
  host_.beginCaptureActivity(true);
  const bool ok = co_await host_.startCapture(profile);
  if (!alive(self)) co_return;
  if (!restoreStillCurrent(generation)) {
    endProbe();
    co_return;
  }
  if (ok) {
    host_.updateStreamingStatusAfterCaptureStart();
    scheduleRecoveryAfterCaptureStart(createdID);
    endProbe();
    co_return;
  }
  co_await returnToFallbackAfterFailedRestore(generation, profile, probedAt);
  if (alive(self)) endProbe();
}

// The new virtual display does not capture: back to a physical display, or the end of the session. The
// fallback starts afresh but keeps the failed probe as its last one: the display this probe made and removed
// reports a reconfiguration, which must not set off the next probe at once.
QCoro::Task<> KXDisplayFacet::returnToFallbackAfterFailedRestore(std::uint64_t generation,
                                                                 KXMonitorDisplayProfile profile, double probedAt) {
  const std::weak_ptr<const bool> self = lifetime_;
  host_.stopCapturePipeline();
  services_->destroyVirtualDisplay();
  const std::optional<std::uint32_t> fallbackID =
      KXVirtualDisplayFallbackPolicy::fallbackDisplayID(services_->mainDisplayID(), services_->onlineDisplayIDs());
  if (!fallbackID) {
    host_.endSession(Status::captureError(kRestoreFailedText), true, kReasonInternalStop);
    co_return;
  }
  enterVirtualDisplayFallback(*fallbackID);
  fallbackState_.lastRestoreProbeAt = probedAt;
  host_.beginCaptureActivity(true);
  const bool ok = co_await host_.startCapture(profile);
  if (!alive(self) || !restoreStillCurrent(generation)) co_return;
  if (ok) {
    host_.updateStreamingStatusAfterCaptureStart();
    kzSecureConnectionLog().error("capture: virtual display restore probe failed; staying in Screen Sharing "
                                  "fallback display " + std::to_string(*fallbackID));
    co_return;
  }
  host_.stopCapturePipeline();
  host_.endSession(Status::captureError(kRestoreFailedText), true, kReasonInternalStop);
}
