#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>

#include "sender/connection/clipboard_text.h"
#include "sender/connection/link_facet.h"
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

bool KXLinkFacet::handleAppPacket(KXMonitorPacketType type, KXBytes payload) {
  host_.linkReceivedPacket(type, payload.size() + KXMonitorProtocol::kHeaderSize);
  const std::span<const std::uint8_t> bytes(payload.data(), payload.size());
  if (carriesControlRecord(type) && !isWithinMonitorRecordLimits(bytes)) {
    log().error("receive: dropped " + hexType(type) + " record of " + std::to_string(bytes.size()) +
                " bytes: over the size or nesting limit");
    return false;
  }
  switch (type) {
    case KXMonitorPacketType::heartbeat:
      receiverSupportsHeartbeatEcho_ = true;
      lastReceiverActivityUptime_ = uptime();
      break;
    case KXMonitorPacketType::teardown:
      log().notice("receive: Receiver requested teardown");
      disarmAutomaticReconnect();
      setStatus(Status::plain(Status::Case::receiverTerminatedSession));
      host_.linkEnded(std::nullopt);
      return true;
    case KXMonitorPacketType::clipboard:
      putOnClipboard(bytes);
      break;
    case KXMonitorPacketType::receiverView:
      handleReceiverView(bytes);
      break;
    case KXMonitorPacketType::displayProfile:
    case KXMonitorPacketType::micPCM:
    case KXMonitorPacketType::cameraParameterSets:
    case KXMonitorPacketType::cameraFrame:
    case KXMonitorPacketType::inputEvent:
    case KXMonitorPacketType::displayTweaks:
      host_.deliverReceivedPacket(type, bytes);
      break;
    default:
      break;
  }
  return false;
}

void KXLinkFacet::handleReceiverView(std::span<const std::uint8_t> payload) {
  const std::optional<KXMonitorReceiverView> view = decodeMonitorRecord<KXMonitorReceiverView>(payload);
  if (!view) return;
  const bool own = view->view == "ownDesktop";
  publish(imacOwnDesktopPromptReason_, own ? view->reason : std::nullopt,
          KXSessionProperty::imacOwnDesktopPromptReason);
  if (own == imacShowsOwnDesktop_) return;
  log().info("receiver view: " + kzPeerLogText(view->view) + " reason=" + kzPeerLogText(view->reason.value_or("-")));
  if (own) host_.receiverShowsOwnDesktop();
  publish(imacShowsOwnDesktop_, own, KXSessionProperty::imacShowsOwnDesktop);
}

void KXLinkFacet::putOnClipboard(std::span<const std::uint8_t> payload) {
  const std::optional<KXMonitorClipboard> clipboard = decodeMonitorRecord<KXMonitorClipboard>(payload);
  if (!clipboard) return;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    log().error("receive: clipboard text dropped: no clipboard in this process");
    return;
  }
  QGuiApplication::clipboard()->setText(cappedClipboardText(QString::fromStdString(clipboard->text)));
}
