#pragma once
// The automation: launch arguments and "quorvastine:" URLs turned into a connect or disconnect, the connect
// flow with its discovery wait, receiver choice and path probe, the retrying connect, and what the
// session's stops ask of it. Its only output is "[automation] " console lines. Main thread only.

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/clock.h"
#include "sender/session/session_environment.h"
#include "sender/service/types/discovered_receiver.h"
#include "sender/service/types/path_kind.h"
#include "sender/shell/automation_request.h"

class KXAutomationCancellation;
class KXAutomationCancellation;
class KXDisplaySenderService;
class KXDisplaySenderSession;

class KXSenderAutomation {
 public:
  KXSenderAutomation() = delete;

  static constexpr qv::dispatch::Duration kPollInterval = std::chrono::milliseconds(250);
  static constexpr int kDiscoveryPolls = 24;
  static constexpr int kPollsAfterFirstSeen = 6;
  static constexpr int kStablePolls = 3;
  static constexpr int kConnectionPolls = 40;
  static constexpr std::int64_t kProbePayloadBytes = 16 * 1024 * 1024;
  static constexpr std::chrono::seconds kProbeTimeout{3};
  static constexpr std::chrono::milliseconds kProbePause{100};
  static constexpr qv::dispatch::Duration kLinkCheckInterval = std::chrono::seconds(1);

  struct Environment {
    KXDisplaySenderService* service = nullptr;
    qv::dispatch::Scheduler* scheduler = nullptr;
    // A jitter in -1...1 for each back-off.
    std::function<double()> jitter;
    // The paths to probe to a receiver, from the local address asked for (all when none); by default those
    // of the system's interfaces.
    std::function<std::vector<KXConnectionCandidate>(const KXDiscoveredReceiver&, const std::optional<std::string>&)>
        candidates;
    std::uint16_t probePort = KXSessionEnvironment::kReceiverPort;
  };
  // Where the automation works; before any entry point is used.
  static void install(Environment environment);

  // One "[automation]" line on the console.
  static void say(const std::string& line);
  // Waits `delay` on the automation's scheduler, cut short when `cancellation` (if any) is cancelled.
  static QCoro::Task<> pause(const std::shared_ptr<KXAutomationCancellation>& cancellation,
                             qv::dispatch::Duration delay);

  // The process's own arguments (program excluded): "quorvastine:" URLs are handled as URLs once start-up
  // is over, the rest once per process as launch arguments.
  static void handleProcessArguments(const QStringList& arguments);
  // A later launch's arguments: the same, without the once-only rule.
  static void handleHandedOverArguments(const QStringList& arguments);
  static void handleLaunchArguments(const std::vector<std::string>& arguments);
  static void handle(const QString& url);
  static void run(const KXAutomationRequest& request);

  // The connect flow: the session it dialled, or none. `cancellation` may be absent (a one-shot connect).
  static QCoro::Task<KXDisplaySenderSession*> connect(KXAutomationParameters parameters,
                                                      std::shared_ptr<KXAutomationCancellation> cancellation);
  // Whether the session's link became active within the connection wait.
  static QCoro::Task<bool> waitForConnection(KXDisplaySenderSession* session,
                                             std::shared_ptr<KXAutomationCancellation> cancellation);
  static QCoro::Task<bool> connectForShortcut(KXDisplaySenderSession* session);

  // The continuous connect loop, while one runs, is known by the action that cancels it. While it exists
  // the sessions' own automatic reconnect schedules nothing.
  static bool hasContinuousConnectTask();
  static void setContinuousConnectTask(std::function<void()> cancel);
  static void cancelContinuousConnectTask();

  // "<application support>/Quorvastine/Sender/enabled"; none when no home folder is known.
  static std::optional<std::filesystem::path> defaultEnabledFlagPath();

  // Cancels the continuous connect, deletes the reconnect marker (`enabledFlag`, else the default one) and
  // writes "[automation] <reason>; automatic reconnect suspended", or, when the marker cannot be deleted,
  // "[automation] unable to clear automatic reconnect marker: <error>" instead. Never fails.
  static void suspendAutomaticReconnect(const std::optional<std::filesystem::path>& enabledFlag,
                                        std::string_view logReason);

 private:
  static Environment& environment();
  static void disconnect(const KXAutomationParameters& parameters);
  static QCoro::Task<> connectContinuously(KXAutomationParameters parameters,
                                           std::shared_ptr<KXAutomationCancellation> cancellation);
};
