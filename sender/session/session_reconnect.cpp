#include <QPointer>
#include <chrono>
#include <cstdio>

#include "sender/session/display_sender_session.h"
#include "sender/link/secure/secure_log.h"
#include "sender/session/reconnect_backoff.h"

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

void KXDisplaySenderSession::scheduleGUIAutoReconnectIfNeeded(const std::string& reason) {
  if (reason != kSystemWakeReason && link_.lastTeardownEndedEstablishedSession) recordLinkDrop();
  link_.lastTeardownEndedEstablishedSession = false;
  if (!link_.guiAutoReconnectDesired || link_.pairingRequired || environment_.automationConnecting() ||
      link_.connection || link_.receiverIP.empty() || link_.localInterfaceIP.empty()) {
    return;
  }
  cancelGuiReconnectTask();
  const int attempt = ++link_.guiReconnectFailedAttempts;
  const double delay = KZReconnectBackoff::delaySeconds(attempt, environment_.jitter());
  kzSecureConnectionLog().notice("reconnect: scheduling GUI auto-reconnect attempt=" + std::to_string(attempt) +
                                 " in " + oneDecimal(delay) + "s (" + reason + ")");
  startReconnectTask(delay);
}

void KXDisplaySenderSession::retryAutoReconnectNow(const std::string& reason) {
  const double now = uptime();
  if (!link_.guiReconnectTask || !link_.guiAutoReconnectDesired || link_.pairingRequired ||
      environment_.automationConnecting() || link_.connection || link_.receiverIP.empty() ||
      link_.localInterfaceIP.empty() || now - link_.lastLinkChangeRetryUptime < kEarlyRetryGapSeconds) {
    return;
  }
  link_.lastLinkChangeRetryUptime = now;
  cancelGuiReconnectTask();
  link_.guiReconnectFailedAttempts = 0;
  kzSecureConnectionLog().notice("reconnect: retrying now (" + reason + ")");
  startReconnectTask(kEarlyRetryDelaySeconds);
}

void KXDisplaySenderSession::startReconnectTask(double delaySeconds) {
  const auto delay = std::chrono::duration_cast<qv::dispatch::Duration>(std::chrono::duration<double>(delaySeconds));
  setGuiReconnectTask(scheduler().schedule(delay, [self = QPointer(this)] {
    if (!self || !self->reconnectStillWanted()) return;
    self->setGuiReconnectTask(std::nullopt);
    self->connect(true);
  }));
}

bool KXDisplaySenderSession::reconnectStillWanted() const {
  return link_.guiAutoReconnectDesired && !link_.pairingRequired && !link_.connection;
}

void KXDisplaySenderSession::setGuiReconnectTask(std::optional<qv::dispatch::TaskId> task) {
  link_.guiReconnectTask = task;
  if (task.has_value() != link_.isReconnectPending) {
    publish(link_.isReconnectPending, task.has_value(), &KXDisplaySenderSession::isReconnectPendingChanged);
  }
}

void KXDisplaySenderSession::cancelGuiReconnectTask() {
  if (link_.guiReconnectTask) scheduler().cancel(*link_.guiReconnectTask);
  setGuiReconnectTask(std::nullopt);
}

void KXDisplaySenderSession::recordLinkDrop() {
  const auto now = std::chrono::system_clock::now();
  std::vector<std::chrono::system_clock::time_point> drops = link_.linkDropTimes;
  drops.push_back(now);
  link_.linkDropTimes = KXConnectionDiagnostics::recentDrops(drops, now, kLinkDropWindow);
  publish(link_.lastLinkDropKind,
          std::optional(KXConnectionDiagnostics::linkDropKind(link_.localInterfaceIP, environment_.interfaces())),
          &KXDisplaySenderSession::lastLinkDropKindChanged);
}
