#include <QPointer>

#include "sender/connection/link_facet.h"
#include "sender/link/secure/secure_log.h"

namespace {

constexpr const char* kSleepingNotice = "sleeping";

}  // namespace

// The notices reach the link as long as it exists, also while it is stopped; the handlers decide.
// Sleep runs at once, since the machine may be gone before a queued task; the others run as tasks.
void KXLinkFacet::registerWakeObservers() {
  qv::session::SessionObserver* observer = environment_.sessionObserver ? environment_.sessionObserver() : nullptr;
  if (!observer) return;
  sleepDelay_ = std::make_unique<qv::session::SleepDelayInhibitor>(observer->systemBus(), "Quorvastine",
                                                                   "Tell the receiver before the computer sleeps");
  using Observer = qv::session::SessionObserver;
  wakeObservers_ = {
      QObject::connect(observer, &Observer::willSleep, this, [this] { tellReceiverMacIsSleeping(); }),
      QObject::connect(
          observer, &Observer::didWake, this, [this] { handleSystemWake(); }, Qt::QueuedConnection),
      QObject::connect(
          observer, &Observer::screenUnlocked, this, [this] { handleSystemWake(); }, Qt::QueuedConnection),
      QObject::connect(
          observer, &Observer::screenSaverStopped, this, [this] { handleSystemWake(); }, Qt::QueuedConnection),
      QObject::connect(
          observer, &Observer::screensChanged, this, [this] { host_.screensChanged(); }, Qt::QueuedConnection),
  };
}

// The notice is not waited for here: the sleep delay held while connected is let go once the notice is
// written, so logind sleeps right after it. The link is left to the receiver and to the liveness rules.
void KXLinkFacet::tellReceiverMacIsSleeping() {
  if (!isConnected_) return;
  std::optional<KXBytes> packet = makeControlPacket(KXMonitorSenderNotice{kSleepingNotice});
  if (!packet) return;
  kzSecureConnectionLog().notice("sleep: telling the receiver the Mac is going to sleep");
  sendPacket(std::move(*packet), "sleep notice", [this] {
    if (sleepDelay_) sleepDelay_->release();
  });
}

void KXLinkFacet::handleSystemWake() {
  if (isConnected_ && sleepDelay_) sleepDelay_->take();
  host_.systemWoke();
}

bool KXLinkFacet::reconnectAfterWake() {
  if (isConnected_ || !guiAutoReconnectDesired_ || pairingRequired_) return false;
  guiReconnectFailedAttempts_ = 0;
  scheduleGUIAutoReconnectIfNeeded(kSystemWakeReason);
  return true;
}
