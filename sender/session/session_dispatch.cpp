#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>

#include "sender/session/clipboard_text.h"
#include "sender/session/display_sender_session.h"
#include "sender/link/secure/peer_log_text.h"
#include "sender/link/secure/secure_log.h"

namespace {

const qv::log::Logger& log() { return kzSecureConnectionLog(); }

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
      relays_->handleMicPCM(bytes);
      break;
    case KXMonitorPacketType::cameraParameterSets:
      relays_->handleCameraParamSets(bytes);
      break;
    case KXMonitorPacketType::cameraFrame:
      relays_->handleCameraFrame(bytes);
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
      relays_->handleInputEvent(bytes);
      break;
    case KXMonitorPacketType::clipboard:
      putOnClipboard(bytes);
      break;
    case KXMonitorPacketType::displayTweaks:
      if (auto tweaks = decodeMonitorRecord<KXMonitorDisplayTweaks>(bytes)) display_->adoptReportedTweaks(*tweaks);
      break;
    case KXMonitorPacketType::receiverView:
      handleReceiverView(bytes);
      break;
    default:
      break;
  }
  return false;
}

void KXDisplaySenderSession::handleReceiverView(std::span<const std::uint8_t> payload) {
  const std::optional<KXMonitorReceiverView> view = decodeMonitorRecord<KXMonitorReceiverView>(payload);
  if (!view) return;
  const bool own = view->view == "ownDesktop";
  publish(link_.imacOwnDesktopPromptReason, own ? view->reason : std::nullopt,
          &KXDisplaySenderSession::imacOwnDesktopPromptReasonChanged);
  if (own == link_.imacShowsOwnDesktop) return;
  log().info("receiver view: " + kzPeerLogText(view->view) + " reason=" + kzPeerLogText(view->reason.value_or("-")));
  if (own) relays_->releaseInjectedModifiers();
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

