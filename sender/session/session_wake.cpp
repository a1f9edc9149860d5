#include <QPointer>

#include "sender/session/display_sender_session.h"
#include "sender/link/secure/secure_log.h"

namespace {

constexpr const char* kSleepingNotice = "sleeping";
constexpr double kWakeCaptureRestartDelaySeconds = 1.0;
constexpr const char* kScreensChangedReason = "screen parameters changed";
constexpr double kFallbackRestoreDelaySeconds = 1.5;
// Screen changes closer than this to the last restore probe leave the fallback alone.
constexpr double kRestoreProbeGapSeconds = 1.5;

}  // namespace

// The notices reach the session as long as it exists, also while it is stopped; the handlers decide.
// Sleep runs at once, since the machine may be gone before a queued task; the others run as tasks.
void KXDisplaySenderSession::registerWakeObservers() {
  qv::session::SessionObserver* observer = environment_.sessionObserver ? environment_.sessionObserver() : nullptr;
  if (!observer) return;
  link_.sleepDelay = std::make_unique<qv::session::SleepDelayInhibitor>(
      observer->systemBus(), "Quorvastine", "Tell the receiver before the computer sleeps");
  using Observer = qv::session::SessionObserver;
  link_.wakeObservers = {
      QObject::connect(observer, &Observer::willSleep, this, &KXDisplaySenderSession::tellReceiverMacIsSleeping),
      QObject::connect(observer, &Observer::didWake, this, &KXDisplaySenderSession::handleSystemWake,
                       Qt::QueuedConnection),
      QObject::connect(observer, &Observer::screenUnlocked, this, &KXDisplaySenderSession::handleSystemWake,
                       Qt::QueuedConnection),
      QObject::connect(observer, &Observer::screenSaverStopped, this, &KXDisplaySenderSession::handleSystemWake,
                       Qt::QueuedConnection),
      QObject::connect(observer, &Observer::screensChanged, this, &KXDisplaySenderSession::handleScreensChanged,
                       Qt::QueuedConnection),
  };
}

// The notice is not waited for here: the sleep delay held while connected is let go once the notice is
// written, so logind sleeps right after it. The link is left to the receiver and to the liveness rules.
void KXDisplaySenderSession::tellReceiverMacIsSleeping() {
  if (!link_.isConnected) return;
  std::optional<KXBytes> packet = makeControlPacket(KXMonitorSenderNotice{kSleepingNotice});
  if (!packet) return;
  kzSecureConnectionLog().notice("sleep: telling the receiver the Mac is going to sleep");
  sendPacket(std::move(*packet), "sleep notice", [this] {
    if (link_.sleepDelay) link_.sleepDelay->release();
  });
}

void KXDisplaySenderSession::handleSystemWake() {
  if (link_.isConnected && link_.sleepDelay) link_.sleepDelay->take();
  if (!capture_.autoRestartOnWake) return;
  if (!link_.isConnected && link_.guiAutoReconnectDesired && !link_.pairingRequired) {
    link_.guiReconnectFailedAttempts = 0;
    scheduleGUIAutoReconnectIfNeeded(kSystemWakeReason);
    return;
  }
  captureServices_->scheduleCaptureRestart(kSystemWakeReason, kWakeCaptureRestartDelaySeconds, false);
}

void KXDisplaySenderSession::handleScreensChanged() {
  const KXVirtualDisplayFallbackState& fallback = display_->virtualDisplayFallbackState();
  if (!fallback.isActive || !link_.isConnected || !capture_.activeProfile || capture_.isRecoveringCaptureInterruption ||
      display_->isRestoringVirtualDisplayFromFallback() || capture_.isRestartingCaptureAfterWake) {
    return;
  }
  if (fallback.lastRestoreProbeAt && uptime() - *fallback.lastRestoreProbeAt < kRestoreProbeGapSeconds) return;
  captureServices_->scheduleVirtualDisplayRestoreFromFallback(kScreensChangedReason, kFallbackRestoreDelaySeconds);
}
