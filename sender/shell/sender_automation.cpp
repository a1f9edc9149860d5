#include "sender/shell/sender_automation.h"

#include <string>
#include <system_error>

#include "platform/log/log.h"
#include "sender/link/secure/secure_data_folder.h"

namespace {

std::function<void()>& continuousConnectCancel() {
  static std::function<void()> cancel;
  return cancel;
}

}  // namespace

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
        qv::log::console("[automation] unable to clear automatic reconnect marker: " + error.message());
        return;
      }
    }
  }
  qv::log::console("[automation] " + std::string(logReason) + "; automatic reconnect suspended");
}
