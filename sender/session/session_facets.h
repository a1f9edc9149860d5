#pragma once
// The state of a KXDisplaySenderSession, one struct per facet. Members hold their initial values; the
// session's published properties read from here and announce every write.

#include <QMetaObject>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/session/sleep_delay_inhibitor.h"
#include "platform/display/display_types.h"
#include "sender/session/cable_test_worker.h"
#include "sender/link/wire/display_profile_record.h"
#include "sender/session/heartbeat_timer.h"
#include "sender/link/secure/secure_receive_loop.h"
#include "sender/link/secure/secure_session.h"
#include "sender/session/session_connection.h"
#include "sender/pipeline/capture_platform.h"
#include "sender/pipeline/capture_preset.h"
#include "sender/model/capture_types.h"
#include "sender/pipeline/encoder_pressure.h"
#include "sender/link/wire/control_messages.h"
#include "sender/model/link_drop_kind.h"
#include "sender/model/transport_kind.h"
#include "sender/texts/display_sender_language.h"
#include "sender/texts/status_state.h"

// The link to the receiver: status, connection, secure channel, heartbeat, reconnect and the receiver's
// panel and link capabilities.
struct KXSessionLinkFacet {
  explicit KXSessionLinkFacet(KXDisplaySenderLanguage language) : language(language) {}

  // Published.
  KXDisplaySenderLanguage language;
  bool isConnected = false;
  std::string statusText;
  bool stoppedFromSharingMenu = false;
  bool isDialing = false;
  KXTransportKind transportKind = KXTransportKind::thunderboltBridge;
  std::string localInterfaceIP;
  std::string selectedReceiverID;
  std::string receiverIP;
  bool isCableTesting = false;
  std::optional<double> cableTestResult;
  bool receiverSupportsOwnDesktop = false;
  bool imacShowsOwnDesktop = false;
  std::optional<std::string> imacOwnDesktopPromptReason;
  std::string receiverPanelText;
  std::optional<KXReceiverPanelScaling> receiverPanelScaling;
  std::optional<KXStreamDimensions> receiverPanelPixels;
  std::optional<KXLinkDropKind> lastLinkDropKind;
  std::string pairingPIN;
  bool pairingRequired = false;
  std::vector<std::string> vpnInterfacesAtLastFailure;
  bool isReconnectPending = false;

  // Status and receiver hints (nil: unknown).
  KXDisplaySenderStatusState statusState = KXDisplaySenderStatusState::plain(KXDisplaySenderStatusState::Case::ready);
  std::optional<bool> receiverSupportsHEVCDecodeHint;
  std::optional<bool> receiverSupportsHEVCSoftwareDecodeHint;
  bool isCableTestConnection = false;

  // Connection machinery. The queue is shared with the connections, which deliver on it.
  std::shared_ptr<qv::dispatch::SerialQueue> connectionQueue;
  // Shared with a running cable test, which may outlive the session.
  std::shared_ptr<KZSecureSession> secureSession;
  std::unique_ptr<KZSecureReceiveLoop> receiveLoop;
  std::shared_ptr<KXSessionConnection> connection;
  std::optional<qv::dispatch::TaskId> connectTimeoutWorkItem;
  // Open while a cable test may send on the current connection.
  std::shared_ptr<KXCableTestGate> cableTestGate;
  std::optional<std::string> connectInterfaceName;
  std::optional<std::string> lastConnectionStateDetail;
  bool autoReconnectArmedForCurrentConnect = false;

  // Heartbeat and liveness.
  std::unique_ptr<KXHeartbeatTimer> heartbeatTimer;
  double lastReceiverActivityUptime = 0;
  bool receiverSupportsHeartbeatEcho = false;

  // Automatic reconnect.
  bool guiAutoReconnectDesired = false;
  int guiReconnectFailedAttempts = 0;
  std::optional<qv::dispatch::TaskId> guiReconnectTask;
  double lastLinkChangeRetryUptime = -std::numeric_limits<double>::infinity();
  std::vector<std::chrono::system_clock::time_point> linkDropTimes;
  bool lastTeardownEndedEstablishedSession = false;

  // The sleep, wake, unlock, screen-saver and screen notices, in registration order.
  std::vector<QMetaObject::Connection> wakeObservers;
  // Held while connected, so that the sleep notice is on the wire before the machine sleeps.
  std::unique_ptr<qv::session::SleepDelayInhibitor> sleepDelay;
};

// A picture change that waits for the link to restart; an absent member keeps its setting.
struct KXPendingPictureChange {
  std::optional<KXDisplayCapturePreset> preset;
  std::optional<KXDisplayCaptureSource> source;
  bool operator==(const KXPendingPictureChange&) const = default;
};

// Capture settings and the state of the running stream.
struct KXSessionCaptureFacet {
  // Published.
  bool isStreaming = false;
  bool largeCursor = false;
  bool preventDisplaySleep = true;
  bool autoRestartOnWake = true;
  bool verboseDisplayLogging = false;
  bool matchRenderToStream = true;
  KXDisplayCapturePreset capturePreset = KXDisplayCapturePreset::standard1440p;
  KXDisplayCodecPreference codecPreference = KXDisplayCodecPreference::automatic;
  KXDisplayCaptureSource captureSource = KXDisplayCaptureSource::extendedDesktop;
  std::string streamResolutionText;
  std::string captureDisplayText;
  bool crispTextMode = false;
  KZThunderboltStreamMode thunderboltStreamMode = KZThunderboltStreamMode::standard;
  bool hardwareCursorOverlay = true;
  bool encoderStruggling = false;

  bool displaySettingsAreDefaults = true;
  std::optional<KXMonitorDisplayProfile> activeProfile;
  std::optional<std::string> activeCodecName;
  bool sessionAckSent = false;
  int sentSnapshot = 0;
  std::uint64_t captureRestartGeneration = 0;
  int pictureChangeGeneration = 0;
  std::optional<KXPendingPictureChange> pendingPictureChange;
  bool isRestartingCaptureAfterWake = false;
  bool isRecoveringCaptureInterruption = false;
  bool captureBlockedByScreenRecordingPermission = false;
  // The next stream snapshot while verboseDisplayLogging is on.
  std::optional<qv::dispatch::TaskId> verboseLoggingTimer;

  // The running capture: its pipeline on its own queue and the source that feeds it.
  std::optional<std::uint32_t> activeCodecType;
  std::shared_ptr<qv::dispatch::SerialQueue> pipelineQueue;
  std::shared_ptr<KXVideoPipeline> pipeline;
  std::unique_ptr<qv::capture::FrameSource> frameSource;
  std::unique_ptr<qv::power::ActivityToken> streamingActivity;
  // The display the running stream grabs; 0 while none runs.
  std::uint32_t capturedDisplayID = 0;

  // Watchdogs and live metrics; each timer holds its next pending tick.
  std::optional<qv::dispatch::TaskId> firstFrameTimer;
  std::optional<qv::dispatch::TaskId> fpsTimer;
  std::optional<qv::dispatch::TaskId> captureHealthWatchdog;
  KXEncoderLoad encoderLoadBaseline;
  KZEncoderPressure encoderPressure;
  std::optional<KXCaptureHealth::State> lastLoggedCaptureHealthState;

  // The pointer drawn by the receiver.
  std::unique_ptr<qv::capture::CursorSource> cursorSource;
  std::optional<qv::dispatch::TaskId> cursorTimer;
  double cursorTimerInterval = 0;
  int cursorOffVirtualTicks = 0;
  int cursorShapePollTick = 0;
  int cursorBoundsRefreshTick = 0;
  std::uint32_t cursorDisplayID = 0;
  qv::capture::Rect cachedCursorDisplayBounds;  // root pixels
  KXStreamDimensions cursorPictureSize;         // the stream's pictures, which show that display fitted
  std::optional<KXMonitorCursor> lastCursorPacket;
  std::uint64_t lastSentCursorImageHash = 0;
  std::uint32_t nextCursorImageID = 1;
};
