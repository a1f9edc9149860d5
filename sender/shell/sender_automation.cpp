#include "sender/shell/sender_automation.h"

#include <string>
#include <system_error>

#include "platform/dispatch/coro.h"
#include "platform/log/log.h"
#include "sender/link/secure/peer_log_text.h"
#include "sender/link/secure/secure_data_folder.h"
#include "sender/session/display_sender_session.h"
#include "sender/service/display_sender_service.h"
#include "sender/service/types/connection_diagnostics.h"
#include "sender/shell/automation_cancellation.h"

namespace {

std::function<void()>& continuousConnectCancel() {
  static std::function<void()> cancel;
  return cancel;
}

bool& didHandleLaunchArguments() {
  static bool handled = false;
  return handled;
}

std::vector<std::string> standardArguments(const QStringList& arguments) {
  std::vector<std::string> result;
  for (const QString& argument : arguments) result.push_back(argument.toStdString());
  return result;
}

std::vector<KXConnectionCandidate> systemCandidates(qv::dispatch::Scheduler& scheduler,
                                                    const KXDiscoveredReceiver& receiver,
                                                    const std::optional<std::string>& requestedLocalIP) {
  std::vector<KXConnectionDiagnostics::LocalInterface> interfaces = KXConnectionDiagnostics::currentIPv4Interfaces();
  if (requestedLocalIP && !requestedLocalIP->empty()) {
    std::erase_if(interfaces, [&](const auto& interface) { return interface.ip != *requestedLocalIP; });
  }
  return KXConnectionDiagnostics::connectionCandidates(receiver, interfaces,
                                                       KXConnectionDiagnostics::hardwarePathKinds(scheduler.clock().now()));
}

}  // namespace

KXSenderAutomation::Environment& KXSenderAutomation::environment() {
  static Environment instance;
  return instance;
}

void KXSenderAutomation::say(const std::string& line) { qv::log::console("[automation] " + line); }

QCoro::Task<> KXSenderAutomation::pause(const std::shared_ptr<KXAutomationCancellation>& cancellation,
                                        qv::dispatch::Duration delay) {
  if (cancellation) {
    co_await cancellation->sleep(delay);
  } else {
    co_await qv::dispatch::sleepFor(*environment().scheduler, delay);
  }
}

void KXSenderAutomation::install(Environment given) {
  if (!given.candidates) {
    qv::dispatch::Scheduler* scheduler = given.scheduler;
    given.candidates = [scheduler](const KXDiscoveredReceiver& receiver, const std::optional<std::string>& localIP) {
      return systemCandidates(*scheduler, receiver, localIP);
    };
  }
  environment() = std::move(given);
}

void KXSenderAutomation::handleProcessArguments(const QStringList& arguments) {
  QStringList rest;
  for (const QString& argument : arguments) {
    if (!KXAutomationInput::isAutomationURL(argument)) {
      rest.push_back(argument);
      continue;
    }
    // As a URL the desktop delivers: once start-up is over.
    environment().scheduler->schedule(qv::dispatch::Duration::zero(), [argument] { handle(argument); });
  }
  handleLaunchArguments(standardArguments(rest));
}

void KXSenderAutomation::handleHandedOverArguments(const QStringList& arguments) {
  QStringList rest;
  for (const QString& argument : arguments) {
    if (KXAutomationInput::isAutomationURL(argument)) {
      handle(argument);
    } else {
      rest.push_back(argument);
    }
  }
  if (std::optional<KXAutomationRequest> request = KXAutomationInput::fromArguments(standardArguments(rest)))
    run(*request);
}

void KXSenderAutomation::handleLaunchArguments(const std::vector<std::string>& arguments) {
  if (didHandleLaunchArguments()) return;
  didHandleLaunchArguments() = true;
  if (std::optional<KXAutomationRequest> request = KXAutomationInput::fromArguments(arguments)) run(*request);
}

void KXSenderAutomation::handle(const QString& url) {
  const KXAutomationInput::URLReading reading = KXAutomationInput::fromURL(url);
  if (const auto* request = std::get_if<KXAutomationRequest>(&reading)) {
    run(*request);
  } else if (std::holds_alternative<KXAutomationInput::UnreadableURL>(reading)) {
    say("unreadable URL '" + kzPeerLogText(url.toStdString()) + "'");
  }
}

void KXSenderAutomation::run(const KXAutomationRequest& request) {
  if (request.action == "connect") {
    cancelContinuousConnectTask();
    const bool retry = KXAutomationInput::flagEnabled(
        KXAutomationInput::firstPresent(request.parameters, {"retry", "autoreconnect", "auto-reconnect"}));
    if (retry) {
      auto cancellation = KXAutomationCancellation::make(*environment().scheduler);
      setContinuousConnectTask([cancellation] { cancellation->cancel(); });
      connectContinuously(request.parameters, cancellation);
    } else {
      connect(request.parameters, nullptr);
    }
  } else if (request.action == "disconnect") {
    cancelContinuousConnectTask();
    disconnect(request.parameters);
  } else {
    say("unknown action '" + kzPeerLogText(request.action) + "' (expected connect|disconnect)");
  }
}

void KXSenderAutomation::disconnect(const KXAutomationParameters& parameters) {
  KXDisplaySenderService& service = *environment().service;
  const std::optional<std::string> requested = KXAutomationInput::firstPresent(parameters, {"session"});
  const KXAutomationInput::SessionIndex index =
      KXAutomationInput::resolveSessionIndex(requested, service.sessions().size(), false);
  if (std::holds_alternative<KXAutomationInput::NoSession>(index)) {
    service.stopAll(KXDisplaySenderSession::kReasonUserStop);
  } else if (const std::size_t* position = std::get_if<std::size_t>(&index)) {
    service.sessions()[*position]->stop(true, KXDisplaySenderSession::kReasonUserStop);
  } else {
    say("invalid session '" + kzPeerLogText(requested.value_or("")) + "'; refusing to disconnect");
  }
}
bool KXSenderAutomation::hasContinuousConnectTask() { return static_cast<bool>(continuousConnectCancel()); }

void KXSenderAutomation::setContinuousConnectTask(std::function<void()> cancel) {
  continuousConnectCancel() = std::move(cancel);
}

void KXSenderAutomation::cancelContinuousConnectTask() {
  std::function<void()> cancel = std::move(continuousConnectCancel());
  continuousConnectCancel() = nullptr;
  if (cancel) cancel();
}

std::optional<std::filesystem::path> KXSenderAutomation::defaultEnabledFlagPath() {
  std::optional<std::filesystem::path> folder = KZSecureDataFolder::defaultDirectory();
  if (!folder) return std::nullopt;
  return *folder / "Sender" / "enabled";
}

void KXSenderAutomation::suspendAutomaticReconnect(const std::optional<std::filesystem::path>& enabledFlag,
                                                   std::string_view logReason) {
  cancelContinuousConnectTask();
  const std::optional<std::filesystem::path> marker = enabledFlag ? enabledFlag : defaultEnabledFlagPath();
  if (marker) {
    std::error_code error;
    if (std::filesystem::exists(*marker, error)) {
      std::filesystem::remove(*marker, error);
      if (error) {
        say("unable to clear automatic reconnect marker: " + error.message());
        return;
      }
    }
  }
  say(std::string(logReason) + "; automatic reconnect suspended");
}
