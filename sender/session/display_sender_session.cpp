#include "sender/session/display_sender_session.h"

#include <algorithm>
#include <cmath>

#include "sender/session/session_receive_delegate.h"
#include "sender/texts/plain_text.h"

KXDisplaySenderSession::KXDisplaySenderSession(KXDisplaySenderLanguage language, bool largeCursor,
                                               bool preventDisplaySleep, bool autoRestartOnWake, bool audioEnabled,
                                               bool verboseDisplayLogging, KXSessionEnvironment environment,
                                               QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      id_(QUuid::createUuid()),
      link_(language),
      liveMetrics_(new KXSessionLiveMetrics(this)),
      receiveDelegate_(std::make_unique<ReceiveDelegate>(*this)) {
  link_.receiverIP = environment_.defaults->string(kReceiverIPDefaultsKey).value_or("");
  KXSessionFacetHost& host = *this;
  display_ = std::make_unique<KXDisplayFacet>(host, environment_.makeDisplay(*this), *environment_.defaults);
  relays_ = std::make_unique<KXRelaysFacet>(
      host,
      KXRelaysFacet::Relays{environment_.makeInputRelay(*this), environment_.makeAudioRelay(*this),
                            environment_.makeCameraRelay(*this), environment_.audioOutputs,
                            environment_.defaultAudioOutput, environment_.virtualAudioDevice},
      audioEnabled);
  captureServices_ = environment_.makeCapture(*this);
  link_.secureSession = std::make_shared<KZSecureSession>(*environment_.identityStore);
  link_.receiveLoop = std::make_unique<KZSecureReceiveLoop>(*link_.secureSession, *receiveDelegate_);
  link_.connectionQueue = std::make_shared<qv::dispatch::SerialQueue>(kConnectionQueueLabel);

  link_.statusText = storeText("sender.status.ready");
  link_.receiverPanelText = storeText("sender.waiting_receiver_profile");
  capture_.captureDisplayText = storeText("sender.capture_display.na");

  capture_.largeCursor = largeCursor;
  capture_.preventDisplaySleep = preventDisplaySleep;
  capture_.autoRestartOnWake = autoRestartOnWake;
  capture_.verboseDisplayLogging = verboseDisplayLogging;
  // The summary of the initial settings: extended desktop, standard 1440p, automatic codec.
  capture_.streamResolutionText = streamSummary("2560 × 1440", "H.264");
  registerWakeObservers();
  if (capture_.verboseDisplayLogging) startVerboseLoggingTimer();
}

KXDisplaySenderSession::~KXDisplaySenderSession() {
  // Sessions are stopped before they go; this only makes sure no connection outlives its session.
  for (const QMetaObject::Connection& observer : link_.wakeObservers) QObject::disconnect(observer);
  stopVerboseLoggingTimer();
  link_.heartbeatTimer.reset();
  if (link_.connectTimeoutWorkItem) scheduler().cancel(*link_.connectTimeoutWorkItem);
  if (link_.guiReconnectTask) scheduler().cancel(*link_.guiReconnectTask);
  link_.receiveLoop->end();
  if (link_.connection) {
    link_.connection->setStateHandler(nullptr);
    link_.connection->cancel();
  }
}

double KXDisplaySenderSession::uptime() const { return scheduler().clock().uptimeSeconds(); }

void KXDisplaySenderSession::setTransportKind(KXTransportKind kind) {
  publish(link_.transportKind, kind, &KXDisplaySenderSession::transportKindChanged);
}

void KXDisplaySenderSession::setLocalInterfaceIP(const std::string& ip) {
  publish(link_.localInterfaceIP, ip, &KXDisplaySenderSession::localInterfaceIPChanged);
}

void KXDisplaySenderSession::setSelectedReceiverID(const std::string& id) {
  const bool differs = id != link_.selectedReceiverID;
  publish(link_.selectedReceiverID, id, &KXDisplaySenderSession::selectedReceiverIDChanged);
  if (differs) resetReceiverHints();
}

void KXDisplaySenderSession::setReceiverIP(const std::string& ip) {
  const bool differs = ip != link_.receiverIP;
  publish(link_.receiverIP, ip, &KXDisplaySenderSession::receiverIPChanged);
  environment_.defaults->set(kReceiverIPDefaultsKey, link_.receiverIP);
  if (differs) resetReceiverHints();
}

// A new receiver address or identity: what was known of the old receiver no longer holds.
void KXDisplaySenderSession::resetReceiverHints() {
  link_.receiverSupportsHEVCDecodeHint.reset();
  link_.receiverSupportsHEVCSoftwareDecodeHint.reset();
  relays_->forgetReceiverHints();
  if (link_.stoppedFromSharingMenu) {
    publish(link_.stoppedFromSharingMenu, false, &KXDisplaySenderSession::stoppedFromSharingMenuChanged);
  }
}

void KXDisplaySenderSession::setAudioEnabled(bool enabled) {
  relays_->setAudioEnabled(enabled);
}

void KXDisplaySenderSession::setBrightness(double level) {
  display_->setBrightness(level);
}

void KXDisplaySenderSession::setVolume(double level) {
  relays_->setVolume(level);
}

void KXDisplaySenderSession::setNightShiftEnabled(bool enabled) {
  display_->setNightShiftEnabled(enabled);
}

void KXDisplaySenderSession::setTrueToneEnabled(bool enabled) {
  display_->setTrueToneEnabled(enabled);
}

void KXDisplaySenderSession::setLanguage(KXDisplaySenderLanguage language) {
  publish(link_.language, language, &KXDisplaySenderSession::languageChanged);
  refreshLocalizedText();
}

void KXDisplaySenderSession::setLargeCursor(bool large) {
  publish(capture_.largeCursor, large, &KXDisplaySenderSession::largeCursorChanged);
}

void KXDisplaySenderSession::setPreventDisplaySleep(bool prevent) {
  publish(capture_.preventDisplaySleep, prevent, &KXDisplaySenderSession::preventDisplaySleepChanged);
}

void KXDisplaySenderSession::setAutoRestartOnWake(bool restart) {
  publish(capture_.autoRestartOnWake, restart, &KXDisplaySenderSession::autoRestartOnWakeChanged);
}

void KXDisplaySenderSession::setVerboseDisplayLogging(bool verbose) {
  publish(capture_.verboseDisplayLogging, verbose, &KXDisplaySenderSession::verboseDisplayLoggingChanged);
  if (verbose) {
    startVerboseLoggingTimer();
  } else {
    stopVerboseLoggingTimer();
  }
}

void KXDisplaySenderSession::setInputControlRole(KXInputControlRole role) {
  relays_->setInputControlRole(role);
}

void KXDisplaySenderSession::setPairingPIN(const std::string& pin) {
  publish(link_.pairingPIN, pin, &KXDisplaySenderSession::pairingPINChanged);
}

void KXDisplaySenderSession::setMuteLocalAudioWhileStreaming(bool mute) {
  relays_->setMuteLocalAudioWhileStreaming(mute);
}

std::optional<std::string> KXDisplaySenderSession::shortHostName() const {
  for (const KXDiscoveredReceiver& receiver : environment_.host->discoveredReceivers()) {
    if (receiver.matchesPersistedIdentity(link_.selectedReceiverID) || receiver.preferredIP == link_.receiverIP ||
        receiver.thunderboltIP == link_.receiverIP || receiver.networkIP == link_.receiverIP) {
      return receiver.shortHostName();
    }
  }
  return std::nullopt;
}

std::string KXDisplaySenderSession::receiverDisplayName() const {
  if (std::optional<std::string> name = shortHostName()) return *name;
  return std::string(kxTrimmedText(link_.receiverIP));
}

std::optional<std::uint32_t> KXDisplaySenderSession::brightnessKeyDisplayID() const {
  if (!link_.isConnected || link_.imacShowsOwnDesktop) return std::nullopt;
  const std::uint32_t id = displayServices().virtualDisplayID();
  if (id == 0 || displayServices().displayMirrorsAnother(id)) return std::nullopt;
  return id;
}

bool KXDisplaySenderSession::isBoundOverDirectCable() const {
  const std::string_view local = kxTrimmedText(link_.localInterfaceIP);
  const std::string_view receiver = kxTrimmedText(link_.receiverIP);
  if (local.empty() || receiver.empty()) return false;
  if (link_.transportKind == KXTransportKind::thunderboltBridge) return true;
  return local.starts_with("169.254.") && receiver.starts_with("169.254.");
}

void KXDisplaySenderSession::announce(NotifySignal signal) {
  if (notificationHolds_ > 0) {
    if (std::find(heldNotifications_.begin(), heldNotifications_.end(), signal) == heldNotifications_.end()) {
      heldNotifications_.push_back(signal);
    }
    return;
  }
  emit(this->*signal)();
  emit changed();
}

void KXDisplaySenderSession::announce(KXSessionProperty property) {
  switch (property) {
    case KXSessionProperty::audioEnabled:
      return announce(&KXDisplaySenderSession::audioEnabledChanged);
    case KXSessionProperty::volume:
      return announce(&KXDisplaySenderSession::volumeChanged);
    case KXSessionProperty::receiverSupportsMicRelay:
      return announce(&KXDisplaySenderSession::receiverSupportsMicRelayChanged);
    case KXSessionProperty::receiverSupportsCameraRelay:
      return announce(&KXDisplaySenderSession::receiverSupportsCameraRelayChanged);
    case KXSessionProperty::isMicRelayActive:
      return announce(&KXDisplaySenderSession::isMicRelayActiveChanged);
    case KXSessionProperty::inputControlRole:
      return announce(&KXDisplaySenderSession::inputControlRoleChanged);
    case KXSessionProperty::muteLocalAudioWhileStreaming:
      return announce(&KXDisplaySenderSession::muteLocalAudioWhileStreamingChanged);
    case KXSessionProperty::inputGestureMode:
      return announce(&KXDisplaySenderSession::inputGestureModeChanged);
    case KXSessionProperty::inputBindings:
      return announce(&KXDisplaySenderSession::inputBindingsChanged);
    case KXSessionProperty::brightness:
      return announce(&KXDisplaySenderSession::brightnessChanged);
    case KXSessionProperty::nightShiftEnabled:
      return announce(&KXDisplaySenderSession::nightShiftEnabledChanged);
    case KXSessionProperty::trueToneEnabled:
      return announce(&KXDisplaySenderSession::trueToneEnabledChanged);
    case KXSessionProperty::receiverSupportsNightShift:
      return announce(&KXDisplaySenderSession::receiverSupportsNightShiftChanged);
    case KXSessionProperty::receiverSupportsTrueTone:
      return announce(&KXDisplaySenderSession::receiverSupportsTrueToneChanged);
    case KXSessionProperty::virtualDisplayText:
      return announce(&KXDisplaySenderSession::virtualDisplayTextChanged);
    case KXSessionProperty::displayStateText:
      return announce(&KXDisplaySenderSession::displayStateTextChanged);
    case KXSessionProperty::extendedDisplayPlacement:
      return announce(&KXDisplaySenderSession::extendedDisplayPlacementChanged);
    case KXSessionProperty::extendedDisplayOffset:
      return announce(&KXDisplaySenderSession::extendedDisplayOffsetChanged);
  }
}

KXDisplaySenderSession::NotificationHold::NotificationHold(KXDisplaySenderSession& session) : session_(session) {
  ++session_.notificationHolds_;
}

KXDisplaySenderSession::NotificationHold::~NotificationHold() {
  if (--session_.notificationHolds_ > 0) return;
  const std::vector<NotifySignal> held = std::exchange(session_.heldNotifications_, {});
  for (NotifySignal signal : held) emit(session_.*signal)();
  if (!held.empty()) emit session_.changed();
}
