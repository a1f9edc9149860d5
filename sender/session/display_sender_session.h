#pragma once
// A sender session: the link to one receiver and everything streamed over it. One QObject whose capture
// state is grouped by facet (session_facets.h); its member functions live in sender/session, one file per
// concern (stop, stream snapshot, capture, display profile, the link's host, the facets' host). The link
// (sender/connection), the relays (sender/relays) and the display (sender/display) are facet objects of their
// own, which reach the session through KXLinkFacetHost and KXSessionFacetHost.
//
// Everything runs on the main thread. Every write of a published property emits its NOTIFY signal and
// changed() after the value is stored, then runs the property's change effect.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QUuid>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sender/link/wire/control_messages.h"
#include "sender/link/wire/monitor_protocol.h"
#include "sender/session/session_environment.h"
#include "sender/session/session_facets.h"
#include "sender/session/session_live_metrics.h"
#include "sender/pipeline/codec_decision.h"
#include "sender/display/display_facet.h"
#include "sender/connection/link_facet.h"
#include "sender/facethost/link_facet_host.h"
#include "sender/facethost/session_facet_host.h"
#include "sender/relays/relays_facet.h"

class KXDisplaySenderSession : public QObject, private KXSessionFacetHost, private KXLinkFacetHost {
  Q_OBJECT

  Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
  Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY isStreamingChanged)
  Q_PROPERTY(std::string statusText READ statusText NOTIFY statusTextChanged)
  Q_PROPERTY(bool stoppedFromSharingMenu READ stoppedFromSharingMenu NOTIFY stoppedFromSharingMenuChanged)
  Q_PROPERTY(KXTransportKind transportKind READ transportKind WRITE setTransportKind NOTIFY transportKindChanged)
  Q_PROPERTY(
      std::string localInterfaceIP READ localInterfaceIP WRITE setLocalInterfaceIP NOTIFY localInterfaceIPChanged)
  Q_PROPERTY(std::string selectedReceiverID READ selectedReceiverID WRITE setSelectedReceiverID NOTIFY
                 selectedReceiverIDChanged)
  Q_PROPERTY(bool isCableTesting READ isCableTesting NOTIFY isCableTestingChanged)
  Q_PROPERTY(std::optional<double> cableTestResult READ cableTestResult NOTIFY cableTestResultChanged)
  Q_PROPERTY(std::string receiverIP READ receiverIP WRITE setReceiverIP NOTIFY receiverIPChanged)
  Q_PROPERTY(bool audioEnabled READ audioEnabled WRITE setAudioEnabled NOTIFY audioEnabledChanged)
  Q_PROPERTY(double brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
  Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
  Q_PROPERTY(bool nightShiftEnabled READ nightShiftEnabled WRITE setNightShiftEnabled NOTIFY nightShiftEnabledChanged)
  Q_PROPERTY(bool trueToneEnabled READ trueToneEnabled WRITE setTrueToneEnabled NOTIFY trueToneEnabledChanged)
  Q_PROPERTY(bool receiverSupportsNightShift READ receiverSupportsNightShift NOTIFY receiverSupportsNightShiftChanged)
  Q_PROPERTY(bool receiverSupportsTrueTone READ receiverSupportsTrueTone NOTIFY receiverSupportsTrueToneChanged)
  Q_PROPERTY(bool receiverSupportsMicRelay READ receiverSupportsMicRelay NOTIFY receiverSupportsMicRelayChanged)
  Q_PROPERTY(
      bool receiverSupportsCameraRelay READ receiverSupportsCameraRelay NOTIFY receiverSupportsCameraRelayChanged)
  Q_PROPERTY(bool receiverSupportsOwnDesktop READ receiverSupportsOwnDesktop NOTIFY receiverSupportsOwnDesktopChanged)
  Q_PROPERTY(bool imacShowsOwnDesktop READ imacShowsOwnDesktop NOTIFY imacShowsOwnDesktopChanged)
  Q_PROPERTY(std::optional<std::string> imacOwnDesktopPromptReason READ imacOwnDesktopPromptReason NOTIFY
                 imacOwnDesktopPromptReasonChanged)
  Q_PROPERTY(bool isMicRelayActive READ isMicRelayActive NOTIFY isMicRelayActiveChanged)
  Q_PROPERTY(std::string receiverPanelText READ receiverPanelText NOTIFY receiverPanelTextChanged)
  Q_PROPERTY(std::optional<KXReceiverPanelScaling> receiverPanelScaling READ receiverPanelScaling NOTIFY
                 receiverPanelScalingChanged)
  Q_PROPERTY(
      std::optional<KXStreamDimensions> receiverPanelPixels READ receiverPanelPixels NOTIFY receiverPanelPixelsChanged)
  Q_PROPERTY(std::optional<KXLinkDropKind> lastLinkDropKind READ lastLinkDropKind NOTIFY lastLinkDropKindChanged)
  Q_PROPERTY(std::string virtualDisplayText READ virtualDisplayText NOTIFY virtualDisplayTextChanged)
  Q_PROPERTY(std::string captureDisplayText READ captureDisplayText NOTIFY captureDisplayTextChanged)
  Q_PROPERTY(std::string displayStateText READ displayStateText NOTIFY displayStateTextChanged)
  Q_PROPERTY(KXDisplaySenderLanguage language READ language WRITE setLanguage NOTIFY languageChanged)
  Q_PROPERTY(bool largeCursor READ largeCursor WRITE setLargeCursor NOTIFY largeCursorChanged)
  Q_PROPERTY(
      bool preventDisplaySleep READ preventDisplaySleep WRITE setPreventDisplaySleep NOTIFY preventDisplaySleepChanged)
  Q_PROPERTY(bool autoRestartOnWake READ autoRestartOnWake WRITE setAutoRestartOnWake NOTIFY autoRestartOnWakeChanged)
  Q_PROPERTY(bool verboseDisplayLogging READ verboseDisplayLogging WRITE setVerboseDisplayLogging NOTIFY
                 verboseDisplayLoggingChanged)
  Q_PROPERTY(
      bool matchRenderToStream READ matchRenderToStream WRITE setMatchRenderToStream NOTIFY matchRenderToStreamChanged)
  Q_PROPERTY(KXDisplayCapturePreset capturePreset READ capturePreset WRITE setCapturePreset NOTIFY capturePresetChanged)
  Q_PROPERTY(KXDisplayCodecPreference codecPreference READ codecPreference WRITE setCodecPreference NOTIFY
                 codecPreferenceChanged)
  Q_PROPERTY(KXDisplayCaptureSource captureSource READ captureSource WRITE setCaptureSource NOTIFY captureSourceChanged)
  Q_PROPERTY(std::string streamResolutionText READ streamResolutionText NOTIFY streamResolutionTextChanged)
  Q_PROPERTY(KXInputControlRole inputControlRole READ inputControlRole WRITE setInputControlRole NOTIFY
                 inputControlRoleChanged)
  Q_PROPERTY(std::string pairingPIN READ pairingPIN WRITE setPairingPIN NOTIFY pairingPINChanged)
  Q_PROPERTY(bool pairingRequired READ pairingRequired NOTIFY pairingRequiredChanged)
  Q_PROPERTY(bool crispTextMode READ crispTextMode WRITE setCrispTextMode NOTIFY crispTextModeChanged)
  Q_PROPERTY(KZThunderboltStreamMode thunderboltStreamMode READ thunderboltStreamMode WRITE setThunderboltStreamMode
                 NOTIFY thunderboltStreamModeChanged)
  Q_PROPERTY(bool hardwareCursorOverlay READ hardwareCursorOverlay WRITE setHardwareCursorOverlay NOTIFY
                 hardwareCursorOverlayChanged)
  Q_PROPERTY(bool muteLocalAudioWhileStreaming READ muteLocalAudioWhileStreaming WRITE setMuteLocalAudioWhileStreaming
                 NOTIFY muteLocalAudioWhileStreamingChanged)
  Q_PROPERTY(bool encoderStruggling READ encoderStruggling NOTIFY encoderStrugglingChanged)
  Q_PROPERTY(std::vector<std::string> vpnInterfacesAtLastFailure READ vpnInterfacesAtLastFailure NOTIFY
                 vpnInterfacesAtLastFailureChanged)
  Q_PROPERTY(bool isReconnectPending READ isReconnectPending NOTIFY isReconnectPendingChanged)
  Q_PROPERTY(bool isDialing READ isDialing NOTIFY isDialingChanged)
  Q_PROPERTY(KXInputGestureMode inputGestureMode READ inputGestureMode WRITE setInputGestureMode NOTIFY
                 inputGestureModeChanged)
  Q_PROPERTY(std::vector<KXInputBinding> inputBindings READ inputBindings WRITE setInputBindings NOTIFY
                 inputBindingsChanged)
  Q_PROPERTY(KZDisplayRelativePlacement extendedDisplayPlacement READ extendedDisplayPlacement WRITE
                 setExtendedDisplayPlacement NOTIFY extendedDisplayPlacementChanged)
  Q_PROPERTY(std::optional<KZDisplayOffset> extendedDisplayOffset READ extendedDisplayOffset WRITE
                 setExtendedDisplayOffset NOTIFY extendedDisplayOffsetChanged)

 public:
  using Status = KXDisplaySenderStatusState;
  using StopCompletion = std::function<void()>;

  // Teardown reasons the receiver may be told.
  static constexpr const char* kReasonUserStop = "sender_user_stop";
  static constexpr const char* kReasonQuit = "sender_quit";
  static constexpr const char* kReasonPictureChange = "sender_picture_change";
  static constexpr const char* kReasonNoFrames = "sender_no_frames";
  static constexpr const char* kReasonScreenRecordingPermission = "sender_screen_recording_permission";
  static constexpr const char* kReasonCaptureFailed = "sender_capture_failed";
  static constexpr const char* kReasonInternalStop = "sender_internal_stop";
  static constexpr const char* kReasonNoDisplayProfile = "sender_no_display_profile";

  // The reason a system wake gives the automatic reconnect; such a reconnect records no link drop.
  static constexpr const char* kSystemWakeReason = KXLinkFacet::kSystemWakeReason;

  static constexpr const char* kReceiverIPDefaultsKey = KXLinkFacet::kReceiverIPDefaultsKey;

  KXDisplaySenderSession(KXDisplaySenderLanguage language, bool largeCursor, bool preventDisplaySleep,
                         bool autoRestartOnWake, bool audioEnabled, bool verboseDisplayLogging,
                         KXSessionEnvironment environment, QObject* parent = nullptr);
  ~KXDisplaySenderSession() override;

  const QUuid& id() const { return id_; }
  KXSessionLiveMetrics& liveMetrics() { return *liveMetrics_; }
  const KXSessionLiveMetrics& liveMetrics() const { return *liveMetrics_; }

  // Published properties.
  bool isConnected() const override { return link_->isConnected(); }
  bool isStreaming() const { return capture_.isStreaming; }
  const std::string& statusText() const { return link_->statusText(); }
  bool stoppedFromSharingMenu() const { return link_->stoppedFromSharingMenu(); }
  KXTransportKind transportKind() const { return link_->transportKind(); }
  const std::string& localInterfaceIP() const { return link_->localInterfaceIP(); }
  const std::string& selectedReceiverID() const override { return link_->selectedReceiverID(); }
  bool isCableTesting() const { return link_->isCableTesting(); }
  std::optional<double> cableTestResult() const { return link_->cableTestResult(); }
  const std::string& receiverIP() const override { return link_->receiverIP(); }
  bool audioEnabled() const { return relays_->audioEnabled(); }
  double brightness() const { return display_->brightness(); }
  double volume() const { return relays_->volume(); }
  bool nightShiftEnabled() const { return display_->nightShiftEnabled(); }
  bool trueToneEnabled() const { return display_->trueToneEnabled(); }
  bool receiverSupportsNightShift() const { return display_->receiverSupportsNightShift(); }
  bool receiverSupportsTrueTone() const { return display_->receiverSupportsTrueTone(); }
  bool receiverSupportsMicRelay() const { return relays_->receiverSupportsMicRelay(); }
  bool receiverSupportsCameraRelay() const { return relays_->receiverSupportsCameraRelay(); }
  bool receiverSupportsOwnDesktop() const override { return link_->receiverSupportsOwnDesktop(); }
  bool imacShowsOwnDesktop() const { return link_->imacShowsOwnDesktop(); }
  const std::optional<std::string>& imacOwnDesktopPromptReason() const { return link_->imacOwnDesktopPromptReason(); }
  bool isMicRelayActive() const { return relays_->isMicRelayActive(); }
  const std::string& receiverPanelText() const { return link_->receiverPanelText(); }
  const std::optional<KXReceiverPanelScaling>& receiverPanelScaling() const { return link_->receiverPanelScaling(); }
  const std::optional<KXStreamDimensions>& receiverPanelPixels() const { return link_->receiverPanelPixels(); }
  std::optional<KXLinkDropKind> lastLinkDropKind() const { return link_->lastLinkDropKind(); }
  const std::string& virtualDisplayText() const { return display_->virtualDisplayText(); }
  const std::string& captureDisplayText() const { return capture_.captureDisplayText; }
  const std::string& displayStateText() const { return display_->displayStateText(); }
  KXDisplaySenderLanguage language() const override { return link_->language(); }
  bool largeCursor() const { return capture_.largeCursor; }
  bool preventDisplaySleep() const { return capture_.preventDisplaySleep; }
  bool autoRestartOnWake() const { return capture_.autoRestartOnWake; }
  bool verboseDisplayLogging() const override { return capture_.verboseDisplayLogging; }
  bool matchRenderToStream() const override { return capture_.matchRenderToStream; }
  KXDisplayCapturePreset capturePreset() const override { return capture_.capturePreset; }
  KXDisplayCodecPreference codecPreference() const { return capture_.codecPreference; }
  KXDisplayCaptureSource captureSource() const override { return capture_.captureSource; }
  const std::string& streamResolutionText() const { return capture_.streamResolutionText; }
  KXInputControlRole inputControlRole() const { return relays_->inputControlRole(); }
  const std::string& pairingPIN() const { return link_->pairingPIN(); }
  bool pairingRequired() const { return link_->pairingRequired(); }
  bool crispTextMode() const { return capture_.crispTextMode; }
  KZThunderboltStreamMode thunderboltStreamMode() const { return capture_.thunderboltStreamMode; }
  bool hardwareCursorOverlay() const { return capture_.hardwareCursorOverlay; }
  bool muteLocalAudioWhileStreaming() const { return relays_->muteLocalAudioWhileStreaming(); }
  bool encoderStruggling() const { return capture_.encoderStruggling; }
  const std::vector<std::string>& vpnInterfacesAtLastFailure() const { return link_->vpnInterfacesAtLastFailure(); }
  bool isReconnectPending() const { return link_->isReconnectPending(); }
  bool isDialing() const { return link_->isDialing(); }
  KXInputGestureMode inputGestureMode() const { return relays_->inputGestureMode(); }
  const std::vector<KXInputBinding>& inputBindings() const { return relays_->inputBindings(); }
  KZDisplayRelativePlacement extendedDisplayPlacement() const { return display_->extendedDisplayPlacement(); }
  const std::optional<KZDisplayOffset>& extendedDisplayOffset() const { return display_->extendedDisplayOffset(); }

  // Setters of the writable published properties, with their change effects.
  void setTransportKind(KXTransportKind kind);
  void setLocalInterfaceIP(const std::string& ip);
  void setSelectedReceiverID(const std::string& id);
  void setReceiverIP(const std::string& ip);
  void setAudioEnabled(bool enabled);
  void setBrightness(double level);
  void setVolume(double level);
  void setNightShiftEnabled(bool enabled);
  void setTrueToneEnabled(bool enabled);
  void setLanguage(KXDisplaySenderLanguage language);
  void setLargeCursor(bool large);
  void setPreventDisplaySleep(bool prevent);
  void setAutoRestartOnWake(bool restart);
  void setVerboseDisplayLogging(bool verbose);
  void setMatchRenderToStream(bool match);
  void setCapturePreset(KXDisplayCapturePreset preset);
  void setCodecPreference(KXDisplayCodecPreference preference);
  void setCaptureSource(KXDisplayCaptureSource source);
  void setInputControlRole(KXInputControlRole role);
  void setPairingPIN(const std::string& pin);
  void setThunderboltStreamMode(KZThunderboltStreamMode mode);
  void setCrispTextMode(bool crisp);
  void setHardwareCursorOverlay(bool overlay);
  void setMuteLocalAudioWhileStreaming(bool mute);
  // Saved settings without a change effect of their own yet.
  void setInputGestureMode(KXInputGestureMode mode) { relays_->setInputGestureMode(mode); }
  void setInputBindings(std::vector<KXInputBinding> bindings) { relays_->setInputBindings(std::move(bindings)); }
  void setExtendedDisplayPlacement(KZDisplayRelativePlacement placement) {
    display_->setExtendedDisplayPlacement(placement);
  }
  void setExtendedDisplayOffset(std::optional<KZDisplayOffset> offset) { display_->setExtendedDisplayOffset(offset); }
  void setDisplaySettingsAreDefaults(bool defaults) { capture_.displaySettingsAreDefaults = defaults; }

  // Fields the service and the other facets set or read.
  bool audioAddonAvailable() const { return relays_->audioAddonAvailable(); }
  void setAudioAddonAvailable(bool available) { relays_->setAudioAddonAvailable(available); }
  void setOnRemoteSwitchRequest(std::function<void(int)> callback) {
    relays_->setOnRemoteSwitchRequest(std::move(callback));
  }
  void setOnRemoteDeactivateInputRequest(std::function<void()> callback) {
    relays_->setOnRemoteDeactivateInputRequest(std::move(callback));
  }
  bool displaySettingsAreDefaults() const { return capture_.displaySettingsAreDefaults; }
  const KXDisplaySenderStatusState& statusState() const { return link_->statusState(); }
  const std::optional<KXMonitorDisplayProfile>& activeProfile() const override { return capture_.activeProfile; }
  std::optional<bool> receiverSupportsHEVCDecodeHint() const { return link_->receiverSupportsHEVCDecodeHint(); }
  std::optional<bool> receiverSupportsHEVCSoftwareDecodeHint() const {
    return link_->receiverSupportsHEVCSoftwareDecodeHint();
  }
  // What discovery says of the bound receiver's decoders (set after the binding, which resets them).
  void setReceiverHEVCHints(std::optional<bool> decode, std::optional<bool> softwareDecode) {
    link_->setReceiverHEVCHints(decode, softwareDecode);
  }
  // Whether a connection object exists: dialing, connected or closing.
  bool holdsConnection() const { return link_->holdsConnection(); }
  std::optional<bool> receiverInputMonitoringTrustedHint() const {
    return relays_->receiverInputMonitoringTrustedHint();
  }
  std::optional<bool> receiverAccessibilityTrustedHint() const { return relays_->receiverAccessibilityTrustedHint(); }
  bool guiAutoReconnectDesired() const { return link_->guiAutoReconnectDesired(); }
  int guiReconnectFailedAttempts() const { return link_->guiReconnectFailedAttempts(); }
  const std::vector<std::chrono::system_clock::time_point>& linkDropTimes() const { return link_->linkDropTimes(); }
  bool lastTeardownEndedEstablishedSession() const { return link_->lastTeardownEndedEstablishedSession(); }
  std::uint64_t receivedInputEventCount() const { return relays_->receivedInputEventCount(); }
  // Whether the capture runs on a physical display in place of the virtual one; the display facet keeps it.
  const KXVirtualDisplayFallbackState& virtualDisplayFallbackState() const {
    return display_->virtualDisplayFallbackState();
  }
  void setVirtualDisplayFallbackState(const KXVirtualDisplayFallbackState& state) {
    display_->setVirtualDisplayFallbackState(state);
  }

  // Computed (main thread).
  std::string receiverDisplayName() const { return link_->receiverDisplayName(); }
  std::optional<std::string> shortHostName() const { return link_->shortHostName(); }
  std::optional<std::uint32_t> brightnessKeyDisplayID() const;
  bool isBoundOverDirectCable() const { return link_->isBoundOverDirectCable(); }
  std::string receiverSubtitle() const { return link_->receiverSubtitle(); }

  // Status and texts.
  void setStatus(const KXDisplaySenderStatusState& state) override { link_->setStatus(state); }
  void refreshLocalizedText();
  // The stream summary line for a size description and a codec label.
  std::string streamSummary(const std::string& description, const std::string& codec) const;
  // "H.264" for the five smallest presets, "HEVC" for the others.
  static std::string defaultCodecLabel(KXDisplayCapturePreset preset);

  // Connect and send.
  void connect(bool allowAutoReconnect) { link_->connect(allowAutoReconnect); }
  // The dialled description used by failure texts: "dialed <ip>:<port> from <local> (<if>) [<transport>]".
  std::string dialedDescription() const { return link_->dialedDescription(); }
  std::string withVPNHint(const std::string& text, bool receiverDidNotAnswer) {
    return link_->withVPNHint(text, receiverDidNotAnswer);
  }
  void sendHello();
  // Sends one framed control packet on the current connection; dropped without one.
  void send(KXBytes packet) { link_->send(std::move(packet)); }
  // The socket of the current connection, -1 without one (diagnostics and tests).
  int connectionNativeHandle() const { return link_->connectionNativeHandle(); }

  // Control updates (packets 0x35, 0x37, 0x38).
  void sendBrightnessUpdate() { display_->sendBrightnessUpdate(); }
  void sendVolumeUpdate() { relays_->sendVolumeUpdate(); }
  void sendDisplayTweaks() { display_->sendDisplayTweaks(); }
  void adoptVirtualAudioVolume(double reported) { relays_->adoptVirtualAudioVolume(reported); }
  // Input control mode 0x34 and camera control 0x3B.
  void sendInputControlModeUpdate() { relays_->sendInputControlModeUpdate(); }
  void setCameraRelayActive(bool active, bool previewEnabled) { relays_->setCameraRelayActive(active, previewEnabled); }

  // Stops.
  void stop(std::optional<KXDisplaySenderStatusState> resetStatusTo, bool persistArrangement,
            const std::string& teardownReason, StopCompletion teardownCompletion = nullptr);
  void stop(bool persistArrangement, const std::string& reason, StopCompletion completion = nullptr);
  void stopFromSharingMenu();

  // Automatic reconnect.
  void scheduleGUIAutoReconnectIfNeeded(const std::string& reason) { link_->scheduleGUIAutoReconnectIfNeeded(reason); }
  void retryAutoReconnectNow(const std::string& reason) { link_->retryAutoReconnectNow(reason); }

  // Cable test: dials the receiver for a test instead of a stream; the receiver's display profile then
  // runs performCableTest(), which returns the rate in gigabits per second or throws KXCableTestError.
  void startCableTest() { link_->startCableTest(); }
  QCoro::Task<double> performCableTest() { return link_->performCableTest(); }

  // Verbose stream snapshot: one console line now and every 60 s while verboseDisplayLogging is on.
  void startVerboseLoggingTimer();
  void logStreamSnapshot();

  // Capture (session_capture_*.cpp).
  // Keeps the desktop awake while streaming and, on request, wakes the display first.
  void beginCaptureActivity(bool wakeDisplay) override;
  // Chooses the path, builds and starts the pipeline and the capture of the display to stream; true once
  // frames flow. Gives up with false when the session stops or reconnects while it waits.
  QCoro::Task<bool> startCapture(KXMonitorDisplayProfile profile) override;
  bool rawNV12Enabled(const KXMonitorDisplayProfile& profile) const;
  std::optional<KXDisplayCodecDecision> resolvedCodecDecision(KXDisplayCapturePreset preset,
                                                              const std::optional<KXMonitorDisplayProfile>& profile);
  void startFirstFrameWatchdog();
  void handleFirstEncodedFrame();
  std::string formattedCaptureErrorMessage(const std::string& description) const;
  // Stops the capture and the pipeline; the link and the virtual display stay.
  void teardownCapturePipelineOnly();
  // The display bring-up's capture start; `completion` tells whether the capture runs.
  QCoro::Task<> startCaptureForBringUp(KXMonitorDisplayProfile profile, std::function<void(bool started)> completion);
  void scheduleCaptureRestart(const std::string& reason, double delaySeconds, bool onlyIfUnhealthy);
  void updateStreamingStatusAfterCaptureStart() override;
  void checkCaptureHealth();
  std::optional<KXVideoPipelineDiagnostics> pipelineDiagnostics();
  // Tracks the pointer on `displayID`, whose pictures the stream shows at `pictureSize`.
  void startCursorUpdates(std::uint32_t displayID, KXStreamDimensions pictureSize);
  std::optional<std::uint32_t> activeCodecType() const { return capture_.activeCodecType; }
  const std::optional<std::string>& activeCodecName() const { return capture_.activeCodecName; }
  bool sessionAckSent() const override { return capture_.sessionAckSent; }
  bool isRestartingCaptureAfterWake() const override { return capture_.isRestartingCaptureAfterWake; }
  bool captureBlockedByScreenRecordingPermission() const override {
    return capture_.captureBlockedByScreenRecordingPermission;
  }

  // The per-receiver arrangement store and the arrangement operations of the display facet.
  std::string receiverIdentityDiscriminator(const KXMonitorDisplayProfile& profile) const {
    return display_->receiverIdentityDiscriminator(profile);
  }
  std::string extendedDisplayIdentityKey(const KXMonitorDisplayProfile& profile) const {
    return display_->extendedDisplayIdentityKey(profile);
  }
  std::string extendedArrangementDefaultsKey(const KXMonitorDisplayProfile& profile) const {
    return display_->extendedArrangementDefaultsKey(profile);
  }
  std::optional<KXSavedExtendedDisplayArrangement> loadSavedExtendedDisplayArrangement(
      const KXMonitorDisplayProfile& profile) {
    return display_->loadSavedExtendedDisplayArrangement(profile);
  }
  void persistExtendedDisplayArrangementIfNeeded() { display_->persistExtendedDisplayArrangementIfNeeded(); }
  void clearSavedExtendedDisplayArrangementForCurrentReceiver() {
    display_->clearSavedExtendedDisplayArrangementForCurrentReceiver();
  }
  std::string describeDisplayState(std::uint32_t displayID) const { return display_->describeDisplayState(displayID); }
  std::uint32_t liveExtendedVirtualDisplayID() const { return display_->liveExtendedVirtualDisplayID(); }
  void setMainDisplay(std::uint32_t displayID) { display_->setMainDisplay(displayID); }
  void applyExtendedDisplayWorldOrigin(KZPoint origin, KZSize virtualSize) {
    display_->applyExtendedDisplayWorldOrigin(origin, virtualSize);
  }
  void syncExtendedDisplayPlacementFromSystem() { display_->syncExtendedDisplayPlacementFromSystem(); }

  // Asks the receiver to show its own desktop or the stream; false when not connected, not offered by the
  // receiver, or not encodable.
  bool showIMacOwnDesktop(bool show) { return display_->showIMacOwnDesktop(show); }
  // Picture changes (session_picture_change.cpp). A change of preset or source restarts a
  // live link: the stop says "sender_picture_change", the settings apply once the teardown is done (3 s at
  // the latest) and the receiver is dialled again 0.7 s later. Absent arguments keep their setting.
  void changePicture(std::optional<KXDisplayCapturePreset> preset, std::optional<KXDisplayCaptureSource> source);
  // Stores the settings without touching the link.
  void applyPictureSettings(std::optional<KXDisplayCapturePreset> preset,
                            std::optional<KXDisplayCaptureSource> source);
  // Gives an untouched, idle session on a direct cable the settings that suit the receiver's panel.
  void adoptDirectCableSettingsIfUnconfigured(int panelWidth, int panelHeight);
  const std::optional<KXPendingPictureChange>& pendingPictureChange() const { return capture_.pendingPictureChange; }
  int pictureChangeGeneration() const { return capture_.pictureChangeGeneration; }

  // Capture interruptions (session_capture_interruption.cpp): a recoverable stop keeps the
  // link and rebuilds the capture in place, after 0.4, 0.8, 1.5 and 2.5 s, then gives up.
  void scheduleRecoverableCaptureInterruption(const qv::capture::StreamError& error);
  bool isRecoveringCaptureInterruption() const override { return capture_.isRecoveringCaptureInterruption; }
  std::uint64_t captureRestartGeneration() const override { return capture_.captureRestartGeneration; }

  // The fallback display: one probe that tries to go back to a new virtual display, and the display the
  // fallback captures.
  void scheduleVirtualDisplayRestoreFromFallback(const std::string& reason, double delaySeconds) {
    display_->scheduleVirtualDisplayRestoreFromFallback(reason, delaySeconds);
  }
  QCoro::Task<std::optional<qv::display::DisplayInfo>> resolveFallbackMainCaptureDisplay(std::uint64_t generation) {
    return display_->resolveFallbackMainCaptureDisplay(generation);
  }
  bool isRestoringVirtualDisplayFromFallback() const { return display_->isRestoringVirtualDisplayFromFallback(); }

  // The neighbouring facets of this session.
  KXSessionDisplayServices& displayServices() { return display_->services(); }
  const KXSessionDisplayServices& displayServices() const { return display_->services(); }
  KXCaptureDisplay captureDisplay() const { return display_->captureDisplay(); }
  KXSessionInputRelay& inputRelay() { return relays_->inputRelay(); }
  KXSessionAudioRelay& audioRelay() { return relays_->audioRelay(); }
  KXSessionCameraRelay& cameraRelay() { return relays_->cameraRelay(); }
  KXSessionCaptureServices& captureServices() { return *captureServices_; }
  KZLocalAudioMuteController& localAudioMute() { return relays_->localAudioMute(); }

 signals:
  // Every write of a published property, after its own signal.
  void changed();
  // Observers of the link (the test driver): a frame handed to the secure channel or read from it.
  void packetSent(KXMonitorPacketType type, std::size_t bytes);
  void packetReceived(KXMonitorPacketType type, std::size_t bytes);

  void isConnectedChanged();
  void isStreamingChanged();
  void statusTextChanged();
  void stoppedFromSharingMenuChanged();
  void transportKindChanged();
  void localInterfaceIPChanged();
  void selectedReceiverIDChanged();
  void isCableTestingChanged();
  void cableTestResultChanged();
  void receiverIPChanged();
  void audioEnabledChanged();
  void brightnessChanged();
  void volumeChanged();
  void nightShiftEnabledChanged();
  void trueToneEnabledChanged();
  void receiverSupportsNightShiftChanged();
  void receiverSupportsTrueToneChanged();
  void receiverSupportsMicRelayChanged();
  void receiverSupportsCameraRelayChanged();
  void receiverSupportsOwnDesktopChanged();
  void imacShowsOwnDesktopChanged();
  void imacOwnDesktopPromptReasonChanged();
  void isMicRelayActiveChanged();
  void receiverPanelTextChanged();
  void receiverPanelScalingChanged();
  void receiverPanelPixelsChanged();
  void lastLinkDropKindChanged();
  void virtualDisplayTextChanged();
  void captureDisplayTextChanged();
  void displayStateTextChanged();
  void languageChanged();
  void largeCursorChanged();
  void preventDisplaySleepChanged();
  void autoRestartOnWakeChanged();
  void verboseDisplayLoggingChanged();
  void matchRenderToStreamChanged();
  void capturePresetChanged();
  void codecPreferenceChanged();
  void captureSourceChanged();
  void streamResolutionTextChanged();
  void inputControlRoleChanged();
  void pairingPINChanged();
  void pairingRequiredChanged();
  void crispTextModeChanged();
  void thunderboltStreamModeChanged();
  void hardwareCursorOverlayChanged();
  void muteLocalAudioWhileStreamingChanged();
  void encoderStrugglingChanged();
  void vpnInterfacesAtLastFailureChanged();
  void isReconnectPendingChanged();
  void isDialingChanged();
  void inputGestureModeChanged();
  void inputBindingsChanged();
  void extendedDisplayPlacementChanged();
  void extendedDisplayOffsetChanged();

 private:
  using NotifySignal = void (KXDisplaySenderSession::*)();

  // Stores `value` in `field` and announces the write.
  template <class T, class U>
  void publish(T& field, U&& value, NotifySignal signal) {
    field = std::forward<U>(value);
    announce(signal);
  }
  // Emits `signal` and changed(), or keeps `signal` for the end of the operation while one holds them.
  void announce(NotifySignal signal);
  // The host of the facets: a facet's property write, its sealed sends.
  void announce(KXSessionProperty property) override;
  void sendSealed(KXBytes packet) override { send(std::move(packet)); }
  // The rest of the host (session_facet_host.cpp).
  void endSession(std::optional<KXDisplaySenderStatusState> resetStatusTo, bool persistArrangement,
                  const std::string& reason) override;
  void suspendAutomaticReconnect(std::string_view reason) override;
  std::shared_ptr<const void> currentLink() const override { return link_->connection(); }
  std::optional<KXDiscoveredReceiver> boundReceiver() const override;
  void startFirstCapture(const KXMonitorDisplayProfile& profile, std::function<void(bool started)> completion) override;
  void capturedDisplayRemoved(std::uint32_t displayID) override { handleCapturedDisplayRemoved(displayID); }
  void stopCapturePipeline() override { captureServices_->teardownCapturePipelineOnly(); }
  // The host of the link (session_link_host.cpp).
  void linkDialing() override;
  void linkAuthenticated() override;
  void deliverReceivedPacket(KXMonitorPacketType type, std::span<const std::uint8_t> payload) override;
  void receiverShowsOwnDesktop() override { relays_->releaseInjectedModifiers(); }
  void linkEnded(std::optional<KXDisplaySenderStatusState> status) override;
  void systemWoke() override;
  void screensChanged() override;
  void linkSentPacket(KXMonitorPacketType type, std::size_t bytes) override { emit packetSent(type, bytes); }
  void linkReceivedPacket(KXMonitorPacketType type, std::size_t bytes) override { emit packetReceived(type, bytes); }

  // While one lives, NOTIFY signals wait and go out when the outermost ends, so that a slot that acts
  // on the session (a connect() from isConnectedChanged) runs after the operation, not in its middle.
  class NotificationHold {
   public:
    explicit NotificationHold(KXDisplaySenderSession& session);
    ~NotificationHold();
    NotificationHold(const NotificationHold&) = delete;
    NotificationHold& operator=(const NotificationHold&) = delete;

   private:
    KXDisplaySenderSession& session_;
  };
  double uptime() const;
  qv::dispatch::Scheduler& scheduler() const override { return *environment_.scheduler; }
  std::string storeText(const char* key) const { return link_->storeText(key); }
  void disarmAutomaticReconnect() { link_->disarmAutomaticReconnect(); }

  // Display profile (session_display_profile.cpp).
  void handleDisplayProfile(std::span<const std::uint8_t> payload);
  // Ends a connection whose receiver has sent no usable display profile 10 s after the channel came up.
  void startDisplayProfileDeadline();
  void displayProfileDeadlinePassed(const std::shared_ptr<KXSessionConnection>& connection);

  // Capture (session_capture_*.cpp).
  bool captureStillWanted(std::uint64_t generation, const std::shared_ptr<KXSessionConnection>& connection) const;
  struct KXCaptureTarget {
    KXCaptureDisplay display;  // online: its root rectangle is known
    bool displayStream = false;
  };
  QCoro::Task<std::optional<KXCaptureTarget>> chooseCaptureTarget(std::uint64_t generation);
  QCoro::Task<std::optional<KXCaptureDisplay>> resolveMirrorCaptureDisplay(std::uint64_t generation);
  std::optional<std::uint32_t> directMirrorFallbackDisplayID();
  void setCaptureErrorStatus(const std::string& description);
  bool startCaptureStream(const KXCaptureDisplay& display, bool displayStream, KXStreamDimensions streamDimensions);
  void releaseStreamingActivity();
  // The capture's part of the full stop; the stop itself ends the relays and the link.
  void stopCapture();
  void firstFrameWatchdogFired();
  void startFPSTimer();
  void scheduleFPSTick();
  void fpsTick();
  void observeEncoderLoad();
  void startCaptureWatchdog();
  void scheduleCaptureWatchdogTick();
  void cancelCaptureTimers();
  QCoro::Task<> runCaptureRestart(std::uint64_t generation, KXMonitorDisplayProfile profile,
                                  std::shared_ptr<KXVideoPipeline> pipeline, std::string reason, double delaySeconds,
                                  bool onlyIfUnhealthy);
  QCoro::Task<> softRestartCapture(KXMonitorDisplayProfile profile);
  // Stream stops and their recovery (session_capture_interruption.cpp).
  void handleCaptureStreamStop(const std::shared_ptr<KXVideoPipeline>& pipeline,
                               const qv::capture::StreamError& error);
  void handleCapturedDisplayRemoved(std::uint32_t displayID);
  QCoro::Task<> runCaptureInterruptionRecovery(std::uint64_t generation, KXMonitorDisplayProfile profile,
                                               qv::capture::StreamError error);
  enum class KXRecoveryStep { done, failed, stale };
  QCoro::Task<KXRecoveryStep> recoverCaptureOnce(std::uint64_t generation, const KXMonitorDisplayProfile& profile,
                                                 int attempt);
  bool recoveryStillCurrent(std::uint64_t generation) const;
  // Picture changes (session_picture_change.cpp and session_capture_settings.cpp).
  void finishPictureChange(int generation, bool autoReconnectArmed);
  void takePendingPictureChange();
  void refreshStreamSummaryIfIdle();
  std::string runningCodecLabel();
  void stopCursorUpdates();
  void rescheduleCursorTimerIfNeeded(double interval);
  void scheduleCursorTick();
  void sendCursorUpdateIfNeeded(bool force);
  void syncLiveSystemCursorImageIfChanged(bool force);

  // Stop (session_stop.cpp).
  std::string chooseTeardownReason(const std::string& requested) const;

  // Stream snapshot (session_snapshot.cpp).
  void stopVerboseLoggingTimer();
  void scheduleNextStreamSnapshot();

  KXSessionEnvironment environment_;
  QUuid id_;
  std::unique_ptr<KXLinkFacet> link_;
  KXSessionCaptureFacet capture_;
  KXSessionLiveMetrics* liveMetrics_;  // child object
  std::unique_ptr<KXDisplayFacet> display_;
  std::unique_ptr<KXRelaysFacet> relays_;
  std::unique_ptr<KXSessionCaptureServices> captureServices_;
  int notificationHolds_ = 0;
  std::vector<NotifySignal> heldNotifications_;  // each signal once, in first-write order
};
