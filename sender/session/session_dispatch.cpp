#include <QClipboard>
#include <QGuiApplication>
#include <array>
#include <cstdio>

#include "sender/session/clipboard_text.h"
#include "sender/session/display_sender_session.h"
#include "sender/link/secure/peer_log_text.h"
#include "sender/link/secure/secure_log.h"

namespace {

constexpr std::uint64_t kInputLogFirstLines = 20;
constexpr std::uint64_t kInputLogEvery = 100;

// macOS virtual key codes; the wire and the injection layer speak them.
constexpr std::uint16_t kKeyControl = 59;
constexpr std::uint16_t kKeyLeftArrow = 123;
constexpr std::uint16_t kKeyRightArrow = 124;

const qv::log::Logger& log() { return kzSecureConnectionLog(); }

std::string decimalOrZero(const std::optional<std::int64_t>& value) { return std::to_string(value.value_or(0)); }

// The packets whose payload is a JSON control record the session reads.
bool carriesControlRecord(KXMonitorPacketType type) {
  switch (type) {
    case KXMonitorPacketType::displayProfile:
    case KXMonitorPacketType::inputEvent:
    case KXMonitorPacketType::clipboard:
    case KXMonitorPacketType::displayTweaks:
    case KXMonitorPacketType::receiverView:
      return true;
    default:
      return false;
  }
}

std::string hexType(KXMonitorPacketType type) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", rawValue(type));
  return text;
}

}  // namespace

bool KXDisplaySenderSession::handleAppPacket(KXMonitorPacketType type, KXBytes payload) {
  emit packetReceived(type, payload.size() + KXMonitorProtocol::kHeaderSize);
  const std::span<const std::uint8_t> bytes(payload.data(), payload.size());
  if (carriesControlRecord(type) && !isWithinMonitorRecordLimits(bytes)) {
    log().error("receive: dropped " + hexType(type) + " record of " + std::to_string(bytes.size()) +
                " bytes: over the size or nesting limit");
    return false;
  }
  switch (type) {
    case KXMonitorPacketType::displayProfile:
      handleDisplayProfile(bytes);
      break;
    case KXMonitorPacketType::micPCM:
      audioRelay_->pushMicPCM(bytes);
      break;
    case KXMonitorPacketType::cameraParameterSets:
      cameraRelay_->handleParamSets(bytes);
      break;
    case KXMonitorPacketType::cameraFrame:
      cameraRelay_->handleFrame(bytes);
      break;
    case KXMonitorPacketType::heartbeat:
      link_.receiverSupportsHeartbeatEcho = true;
      link_.lastReceiverActivityUptime = uptime();
      break;
    case KXMonitorPacketType::teardown:
      log().notice("receive: Receiver requested teardown");
      disarmAutomaticReconnect();
      setStatus(Status::plain(Status::Case::receiverTerminatedSession));
      stop(std::nullopt, true, kReasonInternalStop);
      return true;
    case KXMonitorPacketType::inputEvent:
      handleInputEvent(bytes);
      break;
    case KXMonitorPacketType::clipboard:
      putOnClipboard(bytes);
      break;
    case KXMonitorPacketType::displayTweaks:
      if (auto tweaks = decodeMonitorRecord<KXMonitorDisplayTweaks>(bytes)) applyReportedDisplayTweaks(*tweaks);
      break;
    case KXMonitorPacketType::receiverView:
      handleReceiverView(bytes);
      break;
    default:
      break;
  }
  return false;
}

void KXDisplaySenderSession::handleInputEvent(std::span<const std::uint8_t> payload) {
  if (relays_.inputControlRole != KXInputControlRole::receiverMaster) return;
  const std::optional<KXMonitorInputEvent> event = decodeMonitorRecord<KXMonitorInputEvent>(payload);
  if (!event) return;
  const std::uint64_t count = ++relays_.receivedInputEventCount;
  if (count <= kInputLogFirstLines || count % kInputLogEvery == 0) {
    // Never the key code: what the user types must not end up in a log.
    inputRelay_->enqueueInputDebugLine("sender received #" + std::to_string(count) + " kind=" +
                                       kzPeerLogText(event->kind) + " dx=" + decimalOrZero(event->dx) +
                                       " dy=" + decimalOrZero(event->dy) + " sx=" + decimalOrZero(event->scrollX) +
                                       " sy=" + decimalOrZero(event->scrollY));
  }
  const std::string& kind = event->kind;
  if (kind == "switchPrevTarget" || kind == "switchNextTarget") {
    inputRelay_->releaseInjectedModifiersIfNeeded();
    if (relays_.onRemoteSwitchRequest) relays_.onRemoteSwitchRequest(kind == "switchPrevTarget" ? -1 : 1);
  } else if (kind == "switchPrevSpace" || kind == "switchNextSpace") {
    inputRelay_->releaseInjectedModifiersIfNeeded();
    inputRelay_->logLocalInputInjectionStateIfNeeded("spaceSwitch");
    postSpaceSwitch(kind == "switchNextSpace");
  } else if (kind == "deactivateInputControl") {
    inputRelay_->releaseInjectedModifiersIfNeeded();
    if (relays_.onRemoteDeactivateInputRequest) relays_.onRemoteDeactivateInputRequest();
  } else {
    inputRelay_->applyIncomingInputEvent(*event, payload);
  }
}

// Control + Left or Right Arrow: the desktop's previous or next workspace.
void KXDisplaySenderSession::postSpaceSwitch(bool next) {
  const std::uint16_t arrow = next ? kKeyRightArrow : kKeyLeftArrow;
  const std::array<KXLocalKeyEvent, 4> events = {{
      {kKeyControl, true, true},
      {arrow, true, true},
      {arrow, false, true},
      {kKeyControl, false, false},
  }};
  inputRelay_->postLocalKeyEvents(events);
}

void KXDisplaySenderSession::handleReceiverView(std::span<const std::uint8_t> payload) {
  const std::optional<KXMonitorReceiverView> view = decodeMonitorRecord<KXMonitorReceiverView>(payload);
  if (!view) return;
  const bool own = view->view == "ownDesktop";
  publish(link_.imacOwnDesktopPromptReason, own ? view->reason : std::nullopt,
          &KXDisplaySenderSession::imacOwnDesktopPromptReasonChanged);
  if (own == link_.imacShowsOwnDesktop) return;
  log().info("receiver view: " + kzPeerLogText(view->view) + " reason=" + kzPeerLogText(view->reason.value_or("-")));
  if (own) inputRelay_->releaseInjectedModifiersIfNeeded();
  publish(link_.imacShowsOwnDesktop, own, &KXDisplaySenderSession::imacShowsOwnDesktopChanged);
}

void KXDisplaySenderSession::putOnClipboard(std::span<const std::uint8_t> payload) {
  const std::optional<KXMonitorClipboard> clipboard = decodeMonitorRecord<KXMonitorClipboard>(payload);
  if (!clipboard) return;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    log().error("receive: clipboard text dropped: no clipboard in this process");
    return;
  }
  QGuiApplication::clipboard()->setText(cappedClipboardText(QString::fromStdString(clipboard->text)));
}

void KXDisplaySenderSession::applyReportedDisplayTweaks(const KXMonitorDisplayTweaks& tweaks) {
  if (display_.nightShiftEnabled == tweaks.nightShift && display_.trueToneEnabled == tweaks.trueTone) return;
  link_.adoptingReportedTweaks = true;
  setNightShiftEnabled(tweaks.nightShift);
  setTrueToneEnabled(tweaks.trueTone);
  link_.adoptingReportedTweaks = false;
}
