#pragma once
// The session's link facet: the connection to the receiver, the secure channel and its receive loop, the
// heartbeat, the automatic reconnect, the dispatch of received packets, the cable test, the status and what
// the receiver reports of its panel and link. It owns that state; it reaches the session only through
// KXLinkFacetHost. Main thread only.
//
// A QObject only so that its timers, reads and the system's notices can tell that it is gone.

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults/defaults.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/session/session_observer.h"
#include "platform/session/sleep_delay_inhibitor.h"
#include "sender/connection/cable_test_worker.h"
#include "sender/connection/heartbeat_timer.h"
#include "sender/connection/session_connection.h"
#include "sender/facethost/link_facet_host.h"
#include "sender/link/secure/secure_identity_store.h"
#include "sender/link/secure/secure_receive_loop.h"
#include "sender/link/secure/secure_session.h"
#include "sender/link/wire/control_messages.h"
#include "sender/link/wire/monitor_protocol.h"
#include "sender/model/capture_types.h"
#include "sender/model/link_drop_kind.h"
#include "sender/model/transport_kind.h"
#include "sender/service/types/connection_diagnostics.h"
#include "sender/service/types/session_host.h"
#include "sender/texts/display_sender_language.h"
#include "sender/texts/status_state.h"

class KXLinkFacet final : public QObject {
 public:
  using Status = KXDisplaySenderStatusState;

  // What the link reaches outside the session.
  struct Environment {
    // Main-thread delays and the uptime clock.
    qv::dispatch::Scheduler* scheduler = nullptr;
    // A number drawn uniformly from -1 to 1 (the reconnect jitter).
    std::function<double()> jitter;
    qv::defaults::Domain* defaults = nullptr;
    KZSecureIdentityStore* identityStore = nullptr;
    KXSessionHost* host = nullptr;
    std::uint16_t receiverPort = 0;
    std::function<std::vector<KXConnectionDiagnostics::LocalInterface>()> interfaces;
    std::function<std::vector<std::string>()> activeVPNInterfaces;
    std::function<std::optional<std::string>(const std::string& ipv4)> routeInterface;
    std::function<std::string(const std::vector<std::string>& interfaces, bool isChinese)> vpnHint;
    // While the automation's continuous connect runs, the link's own reconnect schedules nothing.
    std::function<bool()> automationConnecting;
    // Empty, or none returned: no sleep and wake notices.
    std::function<qv::session::SessionObserver*()> sessionObserver;
  };

  static constexpr const char* kReceiverIPDefaultsKey = "qm.kxdisplaysender.receiverIP";
  static constexpr const char* kConnectionQueueLabel = "qm.kxmonitor.sender.connection";
  // The reason a system wake gives the automatic reconnect; such a reconnect records no link drop.
  static constexpr const char* kSystemWakeReason = "system wake";

  KXLinkFacet(KXLinkFacetHost& host, Environment environment, KXDisplaySenderLanguage language);
  ~KXLinkFacet() override;
  KXLinkFacet(const KXLinkFacet&) = delete;
  KXLinkFacet& operator=(const KXLinkFacet&) = delete;

  // Published.
  KXDisplaySenderLanguage language() const { return language_; }
  bool isConnected() const { return isConnected_; }
  const std::string& statusText() const { return statusText_; }
  bool stoppedFromSharingMenu() const { return stoppedFromSharingMenu_; }
  bool isDialing() const { return isDialing_; }
  KXTransportKind transportKind() const { return transportKind_; }
  const std::string& localInterfaceIP() const { return localInterfaceIP_; }
  const std::string& selectedReceiverID() const { return selectedReceiverID_; }
  const std::string& receiverIP() const { return receiverIP_; }
  bool isCableTesting() const { return isCableTesting_; }
  std::optional<double> cableTestResult() const { return cableTestResult_; }
  bool receiverSupportsOwnDesktop() const { return receiverSupportsOwnDesktop_; }
  bool imacShowsOwnDesktop() const { return imacShowsOwnDesktop_; }
  const std::optional<std::string>& imacOwnDesktopPromptReason() const { return imacOwnDesktopPromptReason_; }
  const std::string& receiverPanelText() const { return receiverPanelText_; }
  const std::optional<KXReceiverPanelScaling>& receiverPanelScaling() const { return receiverPanelScaling_; }
  const std::optional<KXStreamDimensions>& receiverPanelPixels() const { return receiverPanelPixels_; }
  std::optional<KXLinkDropKind> lastLinkDropKind() const { return lastLinkDropKind_; }
  const std::string& pairingPIN() const { return pairingPIN_; }
  bool pairingRequired() const { return pairingRequired_; }
  const std::vector<std::string>& vpnInterfacesAtLastFailure() const { return vpnInterfacesAtLastFailure_; }
  bool isReconnectPending() const { return isReconnectPending_; }

  void setLanguage(KXDisplaySenderLanguage language);
  void setTransportKind(KXTransportKind kind);
  void setLocalInterfaceIP(const std::string& ip);
  // A new receiver identity or address forgets what was known of the old receiver.
  void setSelectedReceiverID(const std::string& id);
  // Also saved in the defaults, as the address the next session dials.
  void setReceiverIP(const std::string& ip);
  void setPairingPIN(const std::string& pin);

  // Status and texts (link_status.cpp).
  const Status& statusState() const { return statusState_; }
  void setStatus(const Status& state);
  // The localized text of `key` in the link's language.
  std::string storeText(const char* key) const;
  void refreshStatusText();
  // receiverPanelText for `profile`, or the waiting text without one.
  void refreshReceiverPanelText(const std::optional<KXMonitorDisplayProfile>& profile);
  std::string receiverSubtitle() const;
  std::optional<std::string> shortHostName() const;
  std::string receiverDisplayName() const;
  bool isBoundOverDirectCable() const;

  // The receiver's hints and capabilities (link_receiver_profile.cpp).
  std::optional<bool> receiverSupportsHEVCDecodeHint() const { return receiverSupportsHEVCDecodeHint_; }
  std::optional<bool> receiverSupportsHEVCSoftwareDecodeHint() const { return receiverSupportsHEVCSoftwareDecodeHint_; }
  void setReceiverHEVCHints(std::optional<bool> decode, std::optional<bool> softwareDecode);
  // The first display profile of a connection: the panel's size and scaling and the decoders...
  void adoptReceiverPanel(const KXMonitorDisplayProfile& profile);
  // ... and, once the other facets have taken theirs, its own-desktop view and the panel's summary.
  void adoptReceiverView(const KXMonitorDisplayProfile& profile);
  // A later profile of the same connection.
  void refreshReceiverPanelScaling(const KXMonitorDisplayProfile& profile);

  // Connect and send (link_connect.cpp).
  void connect(bool allowAutoReconnect);
  // The dialled description used by failure texts: "dialed <ip>:<port> from <local> (<if>) [<transport>]".
  std::string dialedDescription() const;
  std::string withVPNHint(const std::string& text, bool receiverDidNotAnswer);
  // Sends one framed control packet on the current connection; dropped without one.
  void send(KXBytes packet) { sendPacket(std::move(packet), "control"); }
  // The socket of the current connection, -1 without one.
  int connectionNativeHandle() const { return connection_ ? connection_->nativeHandle() : -1; }
  // Whether a connection object exists: dialing, connected or closing.
  bool holdsConnection() const { return connection_ != nullptr; }
  // The current connection; the capture compares it to the one it started on.
  const std::shared_ptr<KXSessionConnection>& connection() const { return connection_; }
  const std::shared_ptr<KZSecureSession>& secureSession() const { return secureSession_; }
  bool autoReconnectArmedForCurrentConnect() const { return autoReconnectArmedForCurrentConnect_; }
  // A send on `on` failed (also the video stream's): the current connection ends and may reconnect.
  void handleConnectionSendError(const std::string& description, const std::shared_ptr<KXSessionConnection>& on,
                                 const char* context);

  // The link's part of the session's stop, in the stop's order (link_close.cpp).
  // The panel goes; `endedEstablishedSession` tells the next reconnect whether to count a link drop.
  void forgetReceiverPanel(bool endedEstablishedSession);
  // The connect watchdog and the heartbeat.
  void stopTimers();
  void forgetReceiverView();
  // Lets the sleep delay and a running cable test go, and closes the connection behind a teardown with
  // `reason`; `completion` runs on the main thread once the teardown is written or failed.
  void close(const std::string& reason, std::function<void()> completion);
  void publishDisconnected();
  void endCableTestConnection();

  // Automatic reconnect (link_reconnect.cpp).
  void scheduleGUIAutoReconnectIfNeeded(const std::string& reason);
  void retryAutoReconnectNow(const std::string& reason);
  void disarmAutomaticReconnect();
  bool guiAutoReconnectDesired() const { return guiAutoReconnectDesired_; }
  int guiReconnectFailedAttempts() const { return guiReconnectFailedAttempts_; }
  const std::vector<std::chrono::system_clock::time_point>& linkDropTimes() const { return linkDropTimes_; }
  bool lastTeardownEndedEstablishedSession() const { return lastTeardownEndedEstablishedSession_; }

  // Cable test (link_cable_measurement.cpp): dials the receiver for a test instead of a stream; the
  // receiver's display profile then runs the test, which measures the rate in gigabits per second or throws
  // KXCableTestError.
  void startCableTest();
  bool isCableTestConnection() const { return isCableTestConnection_; }
  // Runs after the display profile has been handled, so that the dispatch goes on with the next packet.
  void startCableTestTask();
  QCoro::Task<double> performCableTest();

  // Sleep and wake (link_wake.cpp).
  void tellReceiverMacIsSleeping();
  void handleSystemWake();
  // After a wake with the link down: the automatic reconnect, when it is wanted; true when scheduled.
  bool reconnectAfterWake();

 private:
  template <class T, class U>
  void publish(T& field, U&& value, KXSessionProperty property) {
    field = std::forward<U>(value);
    host_.announce(property);
  }
  double uptime() const;
  qv::dispatch::Scheduler& scheduler() const { return *environment_.scheduler; }
  bool isCurrentConnection(const std::shared_ptr<KXSessionConnection>& connection) const {
    return connection && connection_ == connection;
  }
  void resetReceiverHints();

  // Connect (link_connect.cpp).
  void startConnectWatchdog();
  void connectWatchdogFired();
  void handleConnectionState(const std::shared_ptr<KXSessionConnection>& connection, const qv::net::State& state);
  void connectionBecameReady(const std::shared_ptr<KXSessionConnection>& connection);
  void connectionFailed(const qv::net::Error& error);
  void beginAuthenticatedSession();
  // `handedOn` runs on the main thread once the secure channel is done with the packet, whatever became of it.
  void sendPacket(KXBytes packet, const char* context, std::function<void()> handedOn = nullptr);

  // Receive (link_receive.cpp); the receive loop's delegate hands on to the last three.
  void armRead(const std::shared_ptr<KXSessionConnection>& connection);
  void readCompleted(const std::shared_ptr<KXSessionConnection>& connection, const qv::net::Bytes& chunk,
                     bool isComplete, const std::optional<qv::net::Error>& error);
  class ReceiveDelegate;
  void secureChannelEstablished();
  bool handleAppPacket(KXMonitorPacketType type, KXBytes payload);
  void endLink(const KZSecureLinkEnding& ending);

  // Dispatch (link_dispatch.cpp).
  void handleReceiverView(std::span<const std::uint8_t> payload);
  void putOnClipboard(std::span<const std::uint8_t> payload);

  // Heartbeat (link_heartbeat.cpp).
  void startHeartbeat();
  void heartbeatTick(const std::shared_ptr<KXSessionConnection>& connection, std::uint64_t sequence);

  // Reconnect (link_reconnect.cpp).
  void setGuiReconnectTask(std::optional<qv::dispatch::TaskId> task);
  void cancelGuiReconnectTask();
  void startReconnectTask(double delaySeconds);
  bool reconnectStillWanted() const;
  void recordLinkDrop();

  // Cable test (link_cable_measurement.cpp).
  QCoro::Task<> runCableTest();
  void finishCableTest(const std::shared_ptr<KXSessionConnection>& testConnection, std::optional<double> rate,
                       const std::string& failure);

  // Sleep and wake (link_wake.cpp).
  void registerWakeObservers();

  KXLinkFacetHost& host_;
  Environment environment_;

  // Published.
  KXDisplaySenderLanguage language_;
  bool isConnected_ = false;
  std::string statusText_;
  bool stoppedFromSharingMenu_ = false;
  bool isDialing_ = false;
  KXTransportKind transportKind_ = KXTransportKind::thunderboltBridge;
  std::string localInterfaceIP_;
  std::string selectedReceiverID_;
  std::string receiverIP_;
  bool isCableTesting_ = false;
  std::optional<double> cableTestResult_;
  bool receiverSupportsOwnDesktop_ = false;
  bool imacShowsOwnDesktop_ = false;
  std::optional<std::string> imacOwnDesktopPromptReason_;
  std::string receiverPanelText_;
  std::optional<KXReceiverPanelScaling> receiverPanelScaling_;
  std::optional<KXStreamDimensions> receiverPanelPixels_;
  std::optional<KXLinkDropKind> lastLinkDropKind_;
  std::string pairingPIN_;
  bool pairingRequired_ = false;
  std::vector<std::string> vpnInterfacesAtLastFailure_;
  bool isReconnectPending_ = false;

  // Status and receiver hints (none: unknown).
  Status statusState_ = Status::plain(Status::Case::ready);
  std::optional<bool> receiverSupportsHEVCDecodeHint_;
  std::optional<bool> receiverSupportsHEVCSoftwareDecodeHint_;
  bool isCableTestConnection_ = false;

  // Connection machinery. The queue is shared with the connections, which deliver on it.
  std::shared_ptr<qv::dispatch::SerialQueue> connectionQueue_;
  // Shared with a running cable test, which may outlive the link.
  std::shared_ptr<KZSecureSession> secureSession_;
  std::unique_ptr<ReceiveDelegate> receiveDelegate_;
  std::unique_ptr<KZSecureReceiveLoop> receiveLoop_;
  std::shared_ptr<KXSessionConnection> connection_;
  std::optional<qv::dispatch::TaskId> connectTimeoutWorkItem_;
  // Open while a cable test may send on the current connection.
  std::shared_ptr<KXCableTestGate> cableTestGate_;
  std::optional<std::string> connectInterfaceName_;
  std::optional<std::string> lastConnectionStateDetail_;
  bool autoReconnectArmedForCurrentConnect_ = false;

  // Heartbeat and liveness.
  std::unique_ptr<KXHeartbeatTimer> heartbeatTimer_;
  double lastReceiverActivityUptime_ = 0;
  bool receiverSupportsHeartbeatEcho_ = false;

  // Automatic reconnect.
  bool guiAutoReconnectDesired_ = false;
  int guiReconnectFailedAttempts_ = 0;
  std::optional<qv::dispatch::TaskId> guiReconnectTask_;
  double lastLinkChangeRetryUptime_ = -std::numeric_limits<double>::infinity();
  std::vector<std::chrono::system_clock::time_point> linkDropTimes_;
  bool lastTeardownEndedEstablishedSession_ = false;

  // The sleep, wake, unlock, screen-saver and screen notices, in registration order.
  std::vector<QMetaObject::Connection> wakeObservers_;
  // Held while connected, so that the sleep notice is on the wire before the machine sleeps.
  std::unique_ptr<qv::session::SleepDelayInhibitor> sleepDelay_;
};
