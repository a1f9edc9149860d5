#include "sender/session/display_sender_session.h"

#include <algorithm>
#include <cmath>


KXDisplaySenderSession::KXDisplaySenderSession(KXDisplaySenderLanguage language, bool largeCursor,
                                               bool preventDisplaySleep, bool autoRestartOnWake, bool audioEnabled,
                                               bool verboseDisplayLogging, KXSessionEnvironment environment,
                                               QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      id_(QUuid::createUuid()),
      liveMetrics_(new KXSessionLiveMetrics(this)) {
  KXLinkFacetHost& linkHost = *this;
  link_ = std::make_unique<KXLinkFacet>(
      linkHost,
      KXLinkFacet::Environment{environment_.scheduler, environment_.jitter, environment_.defaults,
                               environment_.identityStore, environment_.host, environment_.receiverPort,
                               environment_.interfaces, environment_.activeVPNInterfaces,
                               environment_.routeInterface, environment_.vpnHint, environment_.automationConnecting,
                               environment_.sessionObserver},
      language);
  KXSessionFacetHost& host = *this;
  display_ = std::make_unique<KXDisplayFacet>(host, environment_.makeDisplay(*this), *environment_.defaults);
  relays_ = std::make_unique<KXRelaysFacet>(
      host,
      KXRelaysFacet::Relays{environment_.makeInputRelay(*this), environment_.makeAudioRelay(*this),
                            environment_.makeCameraRelay(*this), environment_.audioOutputs,
                            environment_.defaultAudioOutput, environment_.virtualAudioDevice},
      audioEnabled);
  captureServices_ = environment_.makeCapture(*this);

  capture_.captureDisplayText = storeText("sender.capture_display.na");

  capture_.largeCursor = largeCursor;
  capture_.preventDisplaySleep = preventDisplaySleep;
  capture_.autoRestartOnWake = autoRestartOnWake;
  capture_.verboseDisplayLogging = verboseDisplayLogging;
  // The summary of the initial settings: extended desktop, standard 1440p, automatic codec.
  capture_.streamResolutionText = streamSummary("2560 × 1440", "H.264");
  if (capture_.verboseDisplayLogging) startVerboseLoggingTimer();
}

KXDisplaySenderSession::~KXDisplaySenderSession() {
  // The link facet, which goes last, makes sure no connection outlives the session.
  stopVerboseLoggingTimer();
}

double KXDisplaySenderSession::uptime() const { return scheduler().clock().uptimeSeconds(); }

void KXDisplaySenderSession::setTransportKind(KXTransportKind kind) { link_->setTransportKind(kind); }

void KXDisplaySenderSession::setLocalInterfaceIP(const std::string& ip) { link_->setLocalInterfaceIP(ip); }

// A new receiver identity or address: the relays forget what they knew of the old receiver as well.
void KXDisplaySenderSession::setSelectedReceiverID(const std::string& id) {
  const bool differs = id != link_->selectedReceiverID();
  link_->setSelectedReceiverID(id);
  if (differs) relays_->forgetReceiverHints();
}

void KXDisplaySenderSession::setReceiverIP(const std::string& ip) {
  const bool differs = ip != link_->receiverIP();
  link_->setReceiverIP(ip);
  if (differs) relays_->forgetReceiverHints();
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
  link_->setLanguage(language);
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

void KXDisplaySenderSession::setPairingPIN(const std::string& pin) { link_->setPairingPIN(pin); }

void KXDisplaySenderSession::setMuteLocalAudioWhileStreaming(bool mute) {
  relays_->setMuteLocalAudioWhileStreaming(mute);
}

std::optional<std::uint32_t> KXDisplaySenderSession::brightnessKeyDisplayID() const {
  if (!link_->isConnected() || link_->imacShowsOwnDesktop()) return std::nullopt;
  const std::uint32_t id = displayServices().virtualDisplayID();
  if (id == 0 || displayServices().displayMirrorsAnother(id)) return std::nullopt;
  return id;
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
    case KXSessionProperty::isConnected:
      return announce(&KXDisplaySenderSession::isConnectedChanged);
    case KXSessionProperty::statusText:
      return announce(&KXDisplaySenderSession::statusTextChanged);
    case KXSessionProperty::stoppedFromSharingMenu:
      return announce(&KXDisplaySenderSession::stoppedFromSharingMenuChanged);
    case KXSessionProperty::isDialing:
      return announce(&KXDisplaySenderSession::isDialingChanged);
    case KXSessionProperty::transportKind:
      return announce(&KXDisplaySenderSession::transportKindChanged);
    case KXSessionProperty::localInterfaceIP:
      return announce(&KXDisplaySenderSession::localInterfaceIPChanged);
    case KXSessionProperty::selectedReceiverID:
      return announce(&KXDisplaySenderSession::selectedReceiverIDChanged);
    case KXSessionProperty::receiverIP:
      return announce(&KXDisplaySenderSession::receiverIPChanged);
    case KXSessionProperty::isCableTesting:
      return announce(&KXDisplaySenderSession::isCableTestingChanged);
    case KXSessionProperty::cableTestResult:
      return announce(&KXDisplaySenderSession::cableTestResultChanged);
    case KXSessionProperty::receiverSupportsOwnDesktop:
      return announce(&KXDisplaySenderSession::receiverSupportsOwnDesktopChanged);
    case KXSessionProperty::imacShowsOwnDesktop:
      return announce(&KXDisplaySenderSession::imacShowsOwnDesktopChanged);
    case KXSessionProperty::imacOwnDesktopPromptReason:
      return announce(&KXDisplaySenderSession::imacOwnDesktopPromptReasonChanged);
    case KXSessionProperty::receiverPanelText:
      return announce(&KXDisplaySenderSession::receiverPanelTextChanged);
    case KXSessionProperty::receiverPanelScaling:
      return announce(&KXDisplaySenderSession::receiverPanelScalingChanged);
    case KXSessionProperty::receiverPanelPixels:
      return announce(&KXDisplaySenderSession::receiverPanelPixelsChanged);
    case KXSessionProperty::lastLinkDropKind:
      return announce(&KXDisplaySenderSession::lastLinkDropKindChanged);
    case KXSessionProperty::language:
      return announce(&KXDisplaySenderSession::languageChanged);
    case KXSessionProperty::pairingPIN:
      return announce(&KXDisplaySenderSession::pairingPINChanged);
    case KXSessionProperty::pairingRequired:
      return announce(&KXDisplaySenderSession::pairingRequiredChanged);
    case KXSessionProperty::vpnInterfacesAtLastFailure:
      return announce(&KXDisplaySenderSession::vpnInterfacesAtLastFailureChanged);
    case KXSessionProperty::isReconnectPending:
      return announce(&KXDisplaySenderSession::isReconnectPendingChanged);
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
