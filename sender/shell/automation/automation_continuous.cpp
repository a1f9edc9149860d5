// The retrying connect: attempts with a growing, varied back-off, the link watched once active; and the
// waits for a dialled session's link.
#include <QPointer>
#include <algorithm>
#include <chrono>

#include "platform/log/log.h"
#include "sender/session/display_sender_session.h"
#include "sender/connection/reconnect_backoff.h"
#include "sender/service/display_sender_service.h"
#include "sender/shell/automation/automation_cancellation.h"
#include "sender/shell/automation/automation_claims.h"
#include "sender/shell/automation/sender_automation.h"

namespace {

bool isUp(const KXDisplaySenderSession* session) {
  return session != nullptr && (session->isConnected() || session->isStreaming());
}

}  // namespace

QCoro::Task<bool> KXSenderAutomation::waitForConnection(KXDisplaySenderSession* session,
                                                        std::shared_ptr<KXAutomationCancellation> cancellation) {
  QPointer<KXDisplaySenderSession> watched(session);
  for (int poll = 0; poll < kConnectionPolls; ++poll) {
    if (isUp(watched)) co_return true;
    if (cancellation && cancellation->isCancelled()) co_return false;
    co_await pause(cancellation, kPollInterval);
  }
  co_return isUp(watched);
}

QCoro::Task<bool> KXSenderAutomation::connectForShortcut(KXDisplaySenderSession* session) {
  const std::vector<KXDisplaySenderSession*>& sessions = environment().service->sessions();
  const auto found = std::find(sessions.begin(), sessions.end(), session);
  if (found == sessions.end()) co_return false;
  cancelContinuousConnectTask();
  KXAutomationParameters parameters;
  parameters["session"] = std::to_string(found - sessions.begin() + 1);
  KXDisplaySenderSession* dialled = co_await connect(std::move(parameters), nullptr);
  if (dialled == nullptr) co_return false;
  co_return co_await waitForConnection(dialled, nullptr);
}

QCoro::Task<> KXSenderAutomation::connectContinuously(KXAutomationParameters parameters,
                                                      std::shared_ptr<KXAutomationCancellation> cancellation) {
  if (cancellation->isCancelled()) co_return;
  int attempt = 1;
  int failures = 0;
  while (true) {
    say("automatic connection attempt " + std::to_string(attempt));
    QPointer<KXDisplaySenderSession> session = co_await connect(parameters, cancellation);
    if (session.isNull()) {
      ++failures;
      if (cancellation->isCancelled()) co_return;
    } else {
      const std::uint64_t claim = KXAutomationClaims::newest(session->id());
      if (co_await waitForConnection(session, cancellation)) {
        say("automatic connection active; monitoring link");
        while (!cancellation->isCancelled() && isUp(session)) co_await cancellation->sleep(kLinkCheckInterval);
        if (cancellation->isCancelled()) co_return;
        say("connection lost; retrying");
        failures = 0;
      } else {
        ++failures;
        say("connection attempt did not become active; retrying");
      }
      // A newer request owns the session now: leave it to that one.
      if (session && !isUp(session) && KXAutomationClaims::isNewest(session->id(), claim)) {
        session->stop(KXDisplaySenderStatusState::plain(KXDisplaySenderStatusState::Case::stopped), false,
                      KXDisplaySenderSession::kReasonInternalStop);
      }
      if (cancellation->isCancelled()) co_return;
    }
    const double seconds = KZReconnectBackoff::delaySeconds(failures, environment().jitter());
    co_await cancellation->sleep(
        std::chrono::duration_cast<qv::dispatch::Duration>(std::chrono::duration<double>(seconds)));
    if (cancellation->isCancelled()) co_return;
    ++attempt;
  }
}
