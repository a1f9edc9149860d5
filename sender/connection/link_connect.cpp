#include <QPointer>
#include <algorithm>
#include <chrono>

#include "platform/dispatch/main_thread.h"
#include "sender/connection/link_facet.h"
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

void KXLinkFacet::connect(bool allowAutoReconnect) {
  if (connection_ || receiverIP_.empty() || localInterfaceIP_.empty()) return;

  if (allowAutoReconnect) {
    autoReconnectArmedForCurrentConnect_ = !isCableTestConnection_;
    if (isCableTestConnection_) {
      guiAutoReconnectDesired_ = false;
      guiReconnectFailedAttempts_ = 0;
    }
  } else {
    autoReconnectArmedForCurrentConnect_ = false;
    guiAutoReconnectDesired_ = false;
    guiReconnectFailedAttempts_ = 0;
  }
  cancelGuiReconnectTask();

  if (connectTimeoutWorkItem_) scheduler().cancel(*connectTimeoutWorkItem_);
  connectTimeoutWorkItem_.reset();

  publish(pairingRequired_, false, KXSessionProperty::pairingRequired);
  host_.linkDialing();
  publish(receiverPanelScaling_, std::nullopt, KXSessionProperty::receiverPanelScaling);
  lastConnectionStateDetail_.reset();

  setStatus(Status::connecting(receiverDisplayName()));

  const auto interfaces = environment_.interfaces();
  connectInterfaceName_ = KXConnectionDiagnostics::interfaceName(localInterfaceIP_, interfaces);
  const std::string host = KXConnectionDiagnostics::scopedReceiverHost(receiverIP_, localInterfaceIP_, interfaces);
  log().info("connect: dialing " + host + ":" + std::to_string(environment_.receiverPort) + " from " +
             localInterfaceIP_ + " (" + connectInterfaceName_.value_or("unknown interface") +
             ") transport=" + std::string(rawValue(transportKind_)));

  auto connection = std::make_shared<KXSessionConnection>(qv::net::Endpoint{host, environment_.receiverPort},
                                                          localInterfaceIP_, connectionQueue_);
  connection_ = connection;
  receiveLoop_->begin(connection);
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
void KXLinkFacet::startConnectWatchdog() {
  if (connectTimeoutWorkItem_) scheduler().cancel(*connectTimeoutWorkItem_);
  connectTimeoutWorkItem_ = scheduler().schedule(kConnectWatchdog, [self = QPointer(this)] {
    if (self) self->connectWatchdogFired();
  });
}

void KXLinkFacet::connectWatchdogFired() {
  connectTimeoutWorkItem_.reset();
  if (!connection_ || secureSession_->state() == KZSecureSession::State::established) return;
  std::string detail = dialedDescription();
  if (lastConnectionStateDetail_ && !lastConnectionStateDetail_->empty()) {
    detail += " — last network state: " + *lastConnectionStateDetail_;
  }
  log().error("connect: timed out — " + detail);
  const std::string text = withVPNHint(connectTimeoutText(language_) + " — " + detail, true);
  setStatus(Status::connectionFailed(text));
  host_.linkEnded(std::nullopt);
  scheduleGUIAutoReconnectIfNeeded("connect timeout");
}

std::string KXLinkFacet::dialedDescription() const {
  std::string description =
      "dialed " + receiverIP_ + ":" + std::to_string(environment_.receiverPort) + " from " + localInterfaceIP_;
  if (connectInterfaceName_ && !connectInterfaceName_->empty()) {
    description += " (" + *connectInterfaceName_ + ")";
  }
  return description + " [" + std::string(rawValue(transportKind_)) + "]";
}

std::string KXLinkFacet::withVPNHint(const std::string& text, bool receiverDidNotAnswer) {
  const std::vector<std::string> vpn = environment_.activeVPNInterfaces();
  if (!vpn.empty()) {
    const std::optional<std::string> route = environment_.routeInterface(receiverIP_);
    if (!route || std::find(vpn.begin(), vpn.end(), *route) != vpn.end()) {
      publish(vpnInterfacesAtLastFailure_, vpn, KXSessionProperty::vpnInterfacesAtLastFailure);
      log().notice("connect: failed with VPN interfaces up: " + joined(vpn, ",") + "; route to receiver via " +
                   route.value_or("unknown"));
      return text + "\n" + environment_.vpnHint(vpn, language_ == KXDisplaySenderLanguage::chinese);
    }
    log().notice("connect: failed; VPN interfaces " + joined(vpn, ",") + " are up but the route to the receiver uses " +
                 *route);
  }
  publish(vpnInterfacesAtLastFailure_, std::vector<std::string>{}, KXSessionProperty::vpnInterfacesAtLastFailure);
  if (!receiverDidNotAnswer) return text;
  return text + "\n" + receiverDidNotAnswerHint(language_);
}

void KXLinkFacet::handleConnectionState(const std::shared_ptr<KXSessionConnection>& connection,
                                        const qv::net::State& state) {
  if (!isCurrentConnection(connection)) return;
  using Kind = qv::net::State::Kind;
  switch (state.kind) {
    case Kind::waiting: {
      const std::string description = state.error ? state.error->localizedDescription() : "";
      lastConnectionStateDetail_ = "waiting(" + description + ")";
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
      publish(isConnected_, false, KXSessionProperty::isConnected);
      break;
    case Kind::preparing:
      break;
  }
}

void KXLinkFacet::connectionFailed(const qv::net::Error& error) {
  const std::string description = error.localizedDescription();
  lastConnectionStateDetail_ = "failed(" + description + ")";
  log().error("connect: failed — " + description + "; " + dialedDescription());
  const std::string text = withVPNHint(description + " — " + dialedDescription(), false);
  setStatus(Status::connectionFailed(text));
  host_.linkEnded(std::nullopt);
  scheduleGUIAutoReconnectIfNeeded("connection failed");
}

void KXLinkFacet::connectionBecameReady(const std::shared_ptr<KXSessionConnection>& connection) {
  publish(isConnected_, true, KXSessionProperty::isConnected);
  if (!vpnInterfacesAtLastFailure_.empty()) {
    publish(vpnInterfacesAtLastFailure_, std::vector<std::string>{}, KXSessionProperty::vpnInterfacesAtLastFailure);
  }
  log().info("connect: ready — " + receiverIP_ + " via " + connectInterfaceName_.value_or("?"));
  if (sleepDelay_) sleepDelay_->take();
  setStatus(Status::plain(Status::Case::waitingDisplayProfile));
  armRead(connection);
}

void KXLinkFacet::beginAuthenticatedSession() {
  if (connectTimeoutWorkItem_) scheduler().cancel(*connectTimeoutWorkItem_);
  connectTimeoutWorkItem_.reset();
  if (autoReconnectArmedForCurrentConnect_ && !isCableTestConnection_) guiAutoReconnectDesired_ = true;
  guiReconnectFailedAttempts_ = 0;
  cancelGuiReconnectTask();
  lastReceiverActivityUptime_ = uptime();
  receiverSupportsHeartbeatEcho_ = false;
  startHeartbeat();
  host_.linkAuthenticated();
}

void KXLinkFacet::sendPacket(KXBytes packet, const char* context, std::function<void()> handedOn) {
  if (!connection_ || packet.size() <= KXMonitorProtocol::kLengthFieldSize) {
    if (handedOn) handedOn();
    return;
  }
  const std::optional<KXMonitorPacketType> type = packetTypeFromRawValue(packet[KXMonitorProtocol::kLengthFieldSize]);
  if (type && secureSession_->state() == KZSecureSession::State::established)
    host_.linkSentPacket(*type, packet.size());
  std::weak_ptr<KXSessionConnection> weakConnection = connection_;
  secureSession_->sendPlainFramedPacket(
      std::move(packet), connection_,
      [self = QPointer(this), weakConnection, context,
       handedOn = std::move(handedOn)](std::optional<KZSecureSendError> error) mutable {
        if (handedOn)
          qv::dispatch::onMain([self, handedOn = std::move(handedOn)] {
            if (self) handedOn();
          });
        if (!error || error->kind != KZSecureSendError::Kind::connection) return;
        qv::dispatch::onMain([self, weakConnection, context, text = std::move(error->text)] {
          std::shared_ptr<KXSessionConnection> connection = weakConnection.lock();
          if (self && connection) self->handleConnectionSendError(text, connection, context);
        });
      });
}

void KXLinkFacet::handleConnectionSendError(const std::string& description,
                                            const std::shared_ptr<KXSessionConnection>& on, const char* context) {
  if (!isCurrentConnection(on)) return;
  log().error(std::string("send(") + context + ") failed: " + description + "; closing connection");
  setStatus(Status::connectionClosed(description));
  host_.linkEnded(std::nullopt);
  scheduleGUIAutoReconnectIfNeeded(std::string("send error (") + context + ")");
}
