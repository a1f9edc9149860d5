#include <QPointer>
#include <array>
#include <utility>

#include "platform/log/log.h"
#include "sender/session/display_sender_session.h"

namespace {

constexpr std::uint32_t kFallbackMask = 0x1334;
constexpr double kRestoreProbeSpacingSeconds = 1.5;
// Uptimes are doubles: a notice exactly 1.5 s after a probe must not miss it by a rounding.
constexpr double kUptimeRoundingSeconds = 1e-6;
constexpr double kRestoreDelaySeconds = 1.0;

// Log names in the order the line lists them.
constexpr std::array<std::pair<std::uint32_t, const char*>, 11> kFlagNames = {{
    {qv::display::kChangeAdd, "add"},
    {qv::display::kChangeRemove, "remove"},
    {qv::display::kChangeEnabled, "enabled"},
    {qv::display::kChangeDisabled, "disabled"},
    {qv::display::kChangeMirror, "mirror"},
    {qv::display::kChangeUnMirror, "unMirror"},
    {qv::display::kChangeMoved, "moved"},
    {qv::display::kChangeSetMain, "setMain"},
    {qv::display::kChangeSetMode, "setMode"},
    {qv::display::kChangeBeginConfiguration, "beginConfiguration"},
    {qv::display::kChangeDesktopShapeChanged, "desktopShapeChanged"},
}};

std::string flagText(std::uint32_t flags) {
  std::string text;
  for (const auto& [flag, name] : kFlagNames) {
    if ((flags & flag) == 0) continue;
    if (!text.empty()) text += "|";
    text += name;
  }
  return text.empty() ? "none" : text;
}

}  // namespace

// The services deliver on the main thread and drop reports once they (and so this session) are gone.
void KXDisplaySenderSession::installDisplayReconfigurationHandler() {
  displayServices_->setReconfigurationHandler([self = QPointer(this)](std::uint32_t displayID, std::uint32_t flags) {
    if (self) self->handleDisplayReconfiguration(displayID, flags);
  });
}

void KXDisplaySenderSession::handleDisplayReconfiguration(std::uint32_t displayID, std::uint32_t flags) {
  // First, so that a recovery it starts holds off the restore probe below.
  if ((flags & qv::display::kChangeRemove) != 0) handleCapturedDisplayRemoved(displayID);
  const bool begin = (flags & qv::display::kChangeBeginConfiguration) != 0;
  const KXVirtualDisplayFallbackState& fallback = display_.virtualDisplayFallbackState;
  const double now = scheduler().clock().uptimeSeconds();
  if (fallback.isActive && isConnected() && capture_.activeProfile && !capture_.isRecoveringCaptureInterruption &&
      !capture_.isRestoringVirtualDisplayFromFallback && !capture_.isRestartingCaptureAfterWake && !begin &&
      (flags & kFallbackMask) != 0 &&
      (!fallback.lastRestoreProbeAt || now - *fallback.lastRestoreProbeAt >= kRestoreProbeSpacingSeconds - kUptimeRoundingSeconds)) {
    captureServices_->scheduleVirtualDisplayRestoreFromFallback("display reconfiguration", kRestoreDelaySeconds);
  }
  const std::uint32_t virtualID = displayServices_->virtualDisplayID();
  const bool ours = virtualID != 0 && virtualID == displayID;
  if (!ours && !capture_.verboseDisplayLogging) return;
  std::string online;
  for (std::uint32_t id : displayServices_->onlineDisplayIDs()) {
    if (!online.empty()) online += ",";
    online += std::to_string(id);
  }
  qv::log::console("Quorvastine: display reconfiguration displayID=" + std::to_string(displayID) +
                   " ours=" + (ours ? "yes" : "no") + " flags=" + flagText(flags) + " online=[" + online + "]");
  if (ours) refreshDisplayStateText(virtualID);
}
