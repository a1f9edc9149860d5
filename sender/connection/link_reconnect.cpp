#include <QPointer>
#include <chrono>
#include <cstdio>

#include "sender/connection/link_facet.h"
#include "sender/connection/reconnect_backoff.h"
#include "sender/link/secure/secure_log.h"

namespace {

using namespace std::chrono_literals;

constexpr double kEarlyRetryDelaySeconds = 0.5;
// A burst of interface changes makes at most one early retry in this many seconds.
constexpr double kEarlyRetryGapSeconds = 3.0;
constexpr auto kLinkDropWindow = 180s;

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

void KXLinkFacet::scheduleGUIAutoReconnectIfNeeded(const std::string& reason) {
  if (reason != kSystemWakeReason && lastTeardownEndedEstablishedSession_) recordLinkDrop();
  lastTeardownEndedEstablishedSession_ = false;
  if (!guiAutoReconnectDesired_ || pairingRequired_ || environment_.automationConnecting() || connection_ ||
      receiverIP_.empty() || localInterfaceIP_.empty()) {
    return;
  }
  cancelGuiReconnectTask();
  const int attempt = ++guiReconnectFailedAttempts_;
  const double delay = KZReconnectBackoff::delaySeconds(attempt, environment_.jitter());
  kzSecureConnectionLog().notice("reconnect: scheduling GUI auto-reconnect attempt=" + std::to_string(attempt) +
                                 " in " + oneDecimal(delay) + "s (" + reason + ")");
  startReconnectTask(delay);
}

void KXLinkFacet::retryAutoReconnectNow(const std::string& reason) {
  const double now = uptime();
  if (!guiReconnectTask_ || !guiAutoReconnectDesired_ || pairingRequired_ || environment_.automationConnecting() ||
      connection_ || receiverIP_.empty() || localInterfaceIP_.empty() ||
      now - lastLinkChangeRetryUptime_ < kEarlyRetryGapSeconds) {
    return;
  }
  lastLinkChangeRetryUptime_ = now;
  cancelGuiReconnectTask();
  guiReconnectFailedAttempts_ = 0;
  kzSecureConnectionLog().notice("reconnect: retrying now (" + reason + ")");
  startReconnectTask(kEarlyRetryDelaySeconds);
}

void KXLinkFacet::disarmAutomaticReconnect() {
  guiAutoReconnectDesired_ = false;
  guiReconnectFailedAttempts_ = 0;
  cancelGuiReconnectTask();
}

void KXLinkFacet::startReconnectTask(double delaySeconds) {
  const auto delay = std::chrono::duration_cast<qv::dispatch::Duration>(std::chrono::duration<double>(delaySeconds));
  setGuiReconnectTask(scheduler().schedule(delay, [self = QPointer(this)] {
    if (!self || !self->reconnectStillWanted()) return;
    self->setGuiReconnectTask(std::nullopt);
    self->connect(true);
  }));
}

bool KXLinkFacet::reconnectStillWanted() const { return guiAutoReconnectDesired_ && !pairingRequired_ && !connection_; }

void KXLinkFacet::setGuiReconnectTask(std::optional<qv::dispatch::TaskId> task) {
  guiReconnectTask_ = task;
  if (task.has_value() != isReconnectPending_) {
    publish(isReconnectPending_, task.has_value(), KXSessionProperty::isReconnectPending);
  }
}

void KXLinkFacet::cancelGuiReconnectTask() {
  if (guiReconnectTask_) scheduler().cancel(*guiReconnectTask_);
  setGuiReconnectTask(std::nullopt);
}

void KXLinkFacet::recordLinkDrop() {
  const auto now = std::chrono::system_clock::now();
  std::vector<std::chrono::system_clock::time_point> drops = linkDropTimes_;
  drops.push_back(now);
  linkDropTimes_ = KXConnectionDiagnostics::recentDrops(drops, now, kLinkDropWindow);
  publish(lastLinkDropKind_,
          std::optional(KXConnectionDiagnostics::linkDropKind(localInterfaceIP_, environment_.interfaces())),
          KXSessionProperty::lastLinkDropKind);
}
