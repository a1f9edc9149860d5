#include <QPointer>
#include <algorithm>
#include <chrono>

#include "platform/dispatch/main_thread.h"
#include "sender/session/display_sender_session.h"
#include "sender/link/secure/secure_log.h"
#include "sender/texts/kz_ui_text.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kConnectWatchdog = 5s;

const qv::log::Logger& log() { return kzSecureConnectionLog(); }

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += separator;
    out += name;
  }
  return out;
}

std::string connectTimeoutText(KXDisplaySenderLanguage language) {
  switch (language) {
    case KXDisplaySenderLanguage::italian:
      return "Connessione scaduta";
    case KXDisplaySenderLanguage::german:
      return "Verbindungs-Zeitüberschreitung";
    case KXDisplaySenderLanguage::french:
      return "Délai de connexion dépassé";
    case KXDisplaySenderLanguage::chinese:
      return "连接超时";
    default:
      return KZUIText::translate("Connection timed out", language);
  }
}

std::string receiverDidNotAnswerHint(KXDisplaySenderLanguage language) {
  return KZUIText::pick(language,
                        "The iMac didn't answer. Check that it is on and awake, and that Quorvastine Receiver is open.",
                        "iMac 没有回应：请确认 iMac 开着、没有睡眠，并且已经打开 Quorvastine Receiver。");
}

}  // namespace

void KXDisplaySenderSession::connect(bool allowAutoReconnect) {
  if (link_.connection || link_.receiverIP.empty() || link_.localInterfaceIP.empty()) return;

  if (allowAutoReconnect) {
    link_.autoReconnectArmedForCurrentConnect = !link_.isCableTestConnection;
    if (link_.isCableTestConnection) {
      link_.guiAutoReconnectDesired = false;
      link_.guiReconnectFailedAttempts = 0;
    }
  } else {
    link_.autoReconnectArmedForCurrentConnect = false;
    link_.guiAutoReconnectDesired = false;
    link_.guiReconnectFailedAttempts = 0;
  }
  cancelGuiReconnectTask();

  if (link_.connectTimeoutWorkItem) scheduler().cancel(*link_.connectTimeoutWorkItem);
  link_.connectTimeoutWorkItem.reset();

  publish(link_.pairingRequired, false, &KXDisplaySenderSession::pairingRequiredChanged);
  capture_.activeProfile.reset();
  publish(link_.receiverPanelScaling, std::nullopt, &KXDisplaySenderSession::receiverPanelScalingChanged);
  capture_.activeCodecName.reset();
  link_.lastConnectionStateDetail.reset();

  setStatus(Status::connecting(receiverDisplayName()));

  const auto interfaces = environment_.interfaces();
  link_.connectInterfaceName = KXConnectionDiagnostics::interfaceName(link_.localInterfaceIP, interfaces);
  const std::string host =
      KXConnectionDiagnostics::scopedReceiverHost(link_.receiverIP, link_.localInterfaceIP, interfaces);
  log().info("connect: dialing " + host + ":" + std::to_string(environment_.receiverPort) + " from " +
             link_.localInterfaceIP + " (" + link_.connectInterfaceName.value_or("unknown interface") +
             ") transport=" + std::string(rawValue(link_.transportKind)));

  auto connection = std::make_shared<KXSessionConnection>(qv::net::Endpoint{host, environment_.receiverPort},
                                                          link_.localInterfaceIP, link_.connectionQueue);
  link_.connection = connection;
  link_.receiveLoop->begin(connection);
  std::weak_ptr<KXSessionConnection> weakConnection = connection;
  connection->setStateHandler([self = QPointer(this), weakConnection](const qv::net::State& state) {
    std::shared_ptr<KXSessionConnection> current = weakConnection.lock();
    if (!current) return;
    qv::dispatch::onMain([self, current = std::move(current), state] {
      if (self) self->handleConnectionState(current, state);
    });
  });
  startConnectWatchdog();
  connection->start();
}

// Runs until the secure channel is established, so that a peer that accepts and never speaks cannot hold
// the session.
void KXDisplaySenderSession::startConnectWatchdog() {
  if (link_.connectTimeoutWorkItem) scheduler().cancel(*link_.connectTimeoutWorkItem);
  link_.connectTimeoutWorkItem = scheduler().schedule(kConnectWatchdog, [self = QPointer(this)] {
    if (self) self->connectWatchdogFired();
  });
}

void KXDisplaySenderSession::connectWatchdogFired() {
  link_.connectTimeoutWorkItem.reset();
  if (!link_.connection || link_.secureSession->state() == KZSecureSession::State::established) return;
  std::string detail = dialedDescription();
  if (link_.lastConnectionStateDetail && !link_.lastConnectionStateDetail->empty()) {
    detail += " — last network state: " + *link_.lastConnectionStateDetail;
  }
  log().error("connect: timed out — " + detail);
  const std::string text = withVPNHint(connectTimeoutText(link_.language) + " — " + detail, true);
  setStatus(Status::connectionFailed(text));
  stop(std::nullopt, true, kReasonInternalStop);
  scheduleGUIAutoReconnectIfNeeded("connect timeout");
}

std::string KXDisplaySenderSession::dialedDescription() const {
  std::string description = "dialed " + link_.receiverIP + ":" + std::to_string(environment_.receiverPort) + " from " +
                            link_.localInterfaceIP;
  if (link_.connectInterfaceName && !link_.connectInterfaceName->empty()) {
    description += " (" + *link_.connectInterfaceName + ")";
  }
  return description + " [" + std::string(rawValue(link_.transportKind)) + "]";
}

std::string KXDisplaySenderSession::withVPNHint(const std::string& text, bool receiverDidNotAnswer) {
  const std::vector<std::string> vpn = environment_.activeVPNInterfaces();
  if (!vpn.empty()) {
    const std::optional<std::string> route = environment_.routeInterface(link_.receiverIP);
    if (!route || std::find(vpn.begin(), vpn.end(), *route) != vpn.end()) {
      publish(link_.vpnInterfacesAtLastFailure, vpn, &KXDisplaySenderSession::vpnInterfacesAtLastFailureChanged);
      log().notice("connect: failed with VPN interfaces up: " + joined(vpn, ",") + "; route to receiver via " +
                   route.value_or("unknown"));
      return text + "\n" + environment_.vpnHint(vpn, link_.language == KXDisplaySenderLanguage::chinese);
    }
    log().notice("connect: failed; VPN interfaces " + joined(vpn, ",") + " are up but the route to the receiver uses " +
                 *route);
  }
  publish(link_.vpnInterfacesAtLastFailure, std::vector<std::string>{},
          &KXDisplaySenderSession::vpnInterfacesAtLastFailureChanged);
  if (!receiverDidNotAnswer) return text;
  return text + "\n" + receiverDidNotAnswerHint(link_.language);
}

void KXDisplaySenderSession::handleConnectionState(const std::shared_ptr<KXSessionConnection>& connection,
                                                   const qv::net::State& state) {
  if (!isCurrentConnection(connection)) return;
  using Kind = qv::net::State::Kind;
  switch (state.kind) {
    case Kind::waiting: {
      const std::string description = state.error ? state.error->localizedDescription() : "";
      link_.lastConnectionStateDetail = "waiting(" + description + ")";
      log().error("connect: waiting — " + description);
      break;
    }
    case Kind::failed:
      connectionFailed(state.error.value_or(qv::net::Error{}));
      break;
    case Kind::ready:
      connectionBecameReady(connection);
      break;
    case Kind::cancelled:
      publish(link_.isConnected, false, &KXDisplaySenderSession::isConnectedChanged);
      break;
    case Kind::preparing:
      break;
  }
}

void KXDisplaySenderSession::connectionFailed(const qv::net::Error& error) {
  const std::string description = error.localizedDescription();
  link_.lastConnectionStateDetail = "failed(" + description + ")";
  log().error("connect: failed — " + description + "; " + dialedDescription());
  const std::string text = withVPNHint(description + " — " + dialedDescription(), false);
  setStatus(Status::connectionFailed(text));
  stop(std::nullopt, true, kReasonInternalStop);
  scheduleGUIAutoReconnectIfNeeded("connection failed");
}

void KXDisplaySenderSession::connectionBecameReady(const std::shared_ptr<KXSessionConnection>& connection) {
  publish(link_.isConnected, true, &KXDisplaySenderSession::isConnectedChanged);
  if (!link_.vpnInterfacesAtLastFailure.empty()) {
    publish(link_.vpnInterfacesAtLastFailure, std::vector<std::string>{},
            &KXDisplaySenderSession::vpnInterfacesAtLastFailureChanged);
  }
  log().info("connect: ready — " + link_.receiverIP + " via " + link_.connectInterfaceName.value_or("?"));
  if (link_.sleepDelay) link_.sleepDelay->take();
  setStatus(Status::plain(Status::Case::waitingDisplayProfile));
  armRead(connection);
}

void KXDisplaySenderSession::beginAuthenticatedSession() {
  if (link_.connectTimeoutWorkItem) scheduler().cancel(*link_.connectTimeoutWorkItem);
  link_.connectTimeoutWorkItem.reset();
  if (link_.autoReconnectArmedForCurrentConnect && !link_.isCableTestConnection) link_.guiAutoReconnectDesired = true;
  link_.guiReconnectFailedAttempts = 0;
  cancelGuiReconnectTask();
  link_.lastReceiverActivityUptime = uptime();
  link_.receiverSupportsHeartbeatEcho = false;
  startHeartbeat();
  sendHello();
  sendInputControlModeUpdate();
  sendBrightnessUpdate();
  sendVolumeUpdate();
}

void KXDisplaySenderSession::sendHello() {
  const KXDisplayCapturePreset preset = capture_.capturePreset;
  const KXStreamDimensions size = preset.streamSize();
  std::string senderName = environment_.hostName ? environment_.hostName() : std::string();
  if (senderName.empty()) senderName = "MacBook";
  KXMonitorHelloReceiver hello;
  hello.senderName = std::move(senderName);
  hello.uiLanguage = std::string(link_.language.code());
  hello.capturePreset = std::string(preset.title());
  hello.captureSource =
      storeText(capture_.captureSource == KXDisplayCaptureSource::extendedDesktop ? "sender.source.extended_desktop"
                                                                                  : "sender.source.desktop_mirror");
  hello.captureWidth = size.width;
  hello.captureHeight = size.height;
  hello.codec = runningCodecLabel();
  if (std::optional<KXBytes> packet = makeControlPacket(hello)) send(std::move(*packet));
}

void KXDisplaySenderSession::send(KXBytes packet) { sendPacket(std::move(packet), "control"); }

void KXDisplaySenderSession::sendPacket(KXBytes packet, const char* context, std::function<void()> handedOn) {
  if (!link_.connection || packet.size() <= KXMonitorProtocol::kLengthFieldSize) {
    if (handedOn) handedOn();
    return;
  }
  const std::optional<KXMonitorPacketType> type = packetTypeFromRawValue(packet[KXMonitorProtocol::kLengthFieldSize]);
  if (type && link_.secureSession->state() == KZSecureSession::State::established)
    emit packetSent(*type, packet.size());
  std::weak_ptr<KXSessionConnection> weakConnection = link_.connection;
  link_.secureSession->sendPlainFramedPacket(
      std::move(packet), link_.connection,
      [self = QPointer(this), weakConnection, context,
       handedOn = std::move(handedOn)](std::optional<KZSecureSendError> error) mutable {
        if (handedOn) qv::dispatch::onMain([self, handedOn = std::move(handedOn)] {
          if (self) handedOn();
        });
        if (!error || error->kind != KZSecureSendError::Kind::connection) return;
        qv::dispatch::onMain([self, weakConnection, context, text = std::move(error->text)] {
          std::shared_ptr<KXSessionConnection> connection = weakConnection.lock();
          if (self && connection) self->handleConnectionSendError(text, connection, context);
        });
      });
}

void KXDisplaySenderSession::handleConnectionSendError(const std::string& description,
                                                       const std::shared_ptr<KXSessionConnection>& on,
                                                       const char* context) {
  if (!isCurrentConnection(on)) return;
  log().error(std::string("send(") + context + ") failed: " + description + "; closing connection");
  setStatus(Status::connectionClosed(description));
  stop(std::nullopt, true, kReasonInternalStop);
  scheduleGUIAutoReconnectIfNeeded(std::string("send error (") + context + ")");
}

int KXDisplaySenderSession::connectionNativeHandle() const {
  return link_.connection ? link_.connection->nativeHandle() : -1;
}
