#pragma once
// What the session's stops ask of the automation: ending its continuous connect and its reconnect marker.
// Main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

class KXSenderAutomation {
 public:
  KXSenderAutomation() = delete;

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
};
