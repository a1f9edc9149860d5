#include "sender/session/display_sender_session.h"

// What the link facet tells the session, and what the session makes of it for the other facets.

namespace {

constexpr double kWakeCaptureRestartDelaySeconds = 1.0;
constexpr const char* kScreensChangedReason = "screen parameters changed";
constexpr double kFallbackRestoreDelaySeconds = 1.5;
// Screen changes closer than this to the last restore probe leave the fallback alone.
constexpr double kRestoreProbeGapSeconds = 1.5;

}  // namespace

void KXDisplaySenderSession::linkDialing() {
  capture_.activeProfile.reset();
  capture_.activeCodecName.reset();
}

void KXDisplaySenderSession::linkAuthenticated() {
  sendHello();
  sendInputControlModeUpdate();
  sendBrightnessUpdate();
  sendVolumeUpdate();
  startDisplayProfileDeadline();
}

void KXDisplaySenderSession::sendHello() {
  const KXDisplayCapturePreset preset = capture_.capturePreset;
  const KXStreamDimensions size = preset.streamSize();
  std::string senderName = environment_.hostName ? environment_.hostName() : std::string();
  if (senderName.empty()) senderName = "MacBook";
  KXMonitorHelloReceiver hello;
  hello.senderName = std::move(senderName);
  hello.uiLanguage = std::string(language().code());
  hello.capturePreset = std::string(preset.title());
  hello.captureSource =
      storeText(capture_.captureSource == KXDisplayCaptureSource::extendedDesktop ? "sender.source.extended_desktop"
                                                                                  : "sender.source.desktop_mirror");
  hello.captureWidth = size.width;
  hello.captureHeight = size.height;
  hello.codec = runningCodecLabel();
  if (std::optional<KXBytes> packet = makeControlPacket(hello)) send(std::move(*packet));
}

void KXDisplaySenderSession::deliverReceivedPacket(KXMonitorPacketType type, std::span<const std::uint8_t> payload) {
  switch (type) {
    case KXMonitorPacketType::displayProfile:
      handleDisplayProfile(payload);
      break;
    case KXMonitorPacketType::micPCM:
      relays_->handleMicPCM(payload);
      break;
    case KXMonitorPacketType::cameraParameterSets:
      relays_->handleCameraParamSets(payload);
      break;
    case KXMonitorPacketType::cameraFrame:
      relays_->handleCameraFrame(payload);
      break;
    case KXMonitorPacketType::inputEvent:
      relays_->handleInputEvent(payload);
      break;
    case KXMonitorPacketType::displayTweaks:
      if (auto tweaks = decodeMonitorRecord<KXMonitorDisplayTweaks>(payload)) display_->adoptReportedTweaks(*tweaks);
      break;
    default:
      break;
  }
}

void KXDisplaySenderSession::linkEnded(std::optional<KXDisplaySenderStatusState> status) {
  stop(std::move(status), true, kReasonInternalStop);
}

void KXDisplaySenderSession::systemWoke() {
  if (!capture_.autoRestartOnWake || link_->reconnectAfterWake()) return;
  captureServices_->scheduleCaptureRestart(kSystemWakeReason, kWakeCaptureRestartDelaySeconds, false);
}

void KXDisplaySenderSession::screensChanged() {
  const KXVirtualDisplayFallbackState& fallback = display_->virtualDisplayFallbackState();
  if (!fallback.isActive || !link_->isConnected() || !capture_.activeProfile ||
      capture_.isRecoveringCaptureInterruption || display_->isRestoringVirtualDisplayFromFallback() ||
      capture_.isRestartingCaptureAfterWake) {
    return;
  }
  if (fallback.lastRestoreProbeAt && uptime() - *fallback.lastRestoreProbeAt < kRestoreProbeGapSeconds) return;
  captureServices_->scheduleVirtualDisplayRestoreFromFallback(kScreensChangedReason, kFallbackRestoreDelaySeconds);
}
