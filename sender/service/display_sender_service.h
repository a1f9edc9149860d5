#pragma once
// The sender's central controller: the application-wide settings, the pairing PIN of this launch, the
// session list and its persistence, the per-receiver preferences and the language push. One QObject whose
// state is grouped by concern (service_facets.h) and whose member functions live in files named for the
// concern (service_*.cpp). It is the host of every session it owns.
//
// Everything runs on the main thread. Every write of a published property emits its NOTIFY signal after
// the value is stored; the settings' effects follow, then changed().

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sender/model/display_profile.h"
#include "sender/session/display_sender_session.h"
#include "sender/service/menu_bar_icon_state.h"
#include "sender/service/persisted_session.h"
#include "sender/service/service_environment.h"
#include "sender/service/service_facets.h"
#include "sender/service/service_input_facets.h"
#include "sender/service/configuration_diagnostics.h"
#include "sender/service/types/session_host.h"

class KXDisplaySenderService : public QObject, public KXSessionHost {
  Q_OBJECT
  Q_PROPERTY(std::vector<KXDisplaySenderSession*> sessions READ sessions NOTIFY sessionsChanged)
  Q_PROPERTY(KXDisplaySenderLanguage language READ language WRITE setLanguage NOTIFY languageChanged)
  Q_PROPERTY(bool showsMenuBarIcon READ showsMenuBarIcon WRITE setShowsMenuBarIcon NOTIFY showsMenuBarIconChanged)
  Q_PROPERTY(bool largeCursor READ largeCursor WRITE setLargeCursor NOTIFY largeCursorChanged)
  Q_PROPERTY(
      bool preventDisplaySleep READ preventDisplaySleep WRITE setPreventDisplaySleep NOTIFY preventDisplaySleepChanged)
  Q_PROPERTY(bool autoRestartOnWake READ autoRestartOnWake WRITE setAutoRestartOnWake NOTIFY autoRestartOnWakeChanged)
  Q_PROPERTY(bool allowReceiverConnectTrigger READ allowReceiverConnectTrigger WRITE setAllowReceiverConnectTrigger
                 NOTIFY allowReceiverConnectTriggerChanged)
  Q_PROPERTY(std::string localPairingPIN READ localPairingPIN CONSTANT)
  Q_PROPERTY(bool verboseDisplayLogging READ verboseDisplayLogging WRITE setVerboseDisplayLogging NOTIFY
                 verboseDisplayLoggingChanged)
  Q_PROPERTY(bool audioEnabled READ audioEnabled WRITE setAudioEnabled NOTIFY audioEnabledChanged)
  Q_PROPERTY(bool brightnessKeysAdjustIMac READ brightnessKeysAdjustIMac WRITE setBrightnessKeysAdjustIMac NOTIFY
                 brightnessKeysAdjustIMacChanged)
  Q_PROPERTY(std::vector<KXAddonRecord> addons READ addons NOTIFY addonsChanged)
  Q_PROPERTY(int privacyPermissionsRevision READ privacyPermissionsRevision NOTIFY privacyPermissionsRevisionChanged)
  Q_PROPERTY(bool showingPermissionAssistant READ showingPermissionAssistant WRITE setShowingPermissionAssistant NOTIFY
                 showingPermissionAssistantChanged)

 public:
  static constexpr const char* kAudioRepairedKey = "qm.kxdisplaysender.audioPreferenceRepaired.v2";
  // Each unreadable saved-sessions document is kept under this key, "-" and its UTC time (YYYYMMDDTHHMMSSZ).
  static constexpr const char* kUnreadableSessionsKey = "qm.kxdisplaysender.sessions.v1.unreadable";
  static constexpr std::chrono::milliseconds kQuitFallback{2000};
  static constexpr std::chrono::milliseconds kOfflineFallbackSettle{2500};

  explicit KXDisplaySenderService(KXServiceEnvironment environment, QObject* parent = nullptr);
  ~KXDisplaySenderService() override;

  // Settings.
  const std::vector<KXDisplaySenderSession*>& sessions() const { return sessions_.sessions; }
  KXDisplaySenderLanguage language() const { return settings_.values.language; }
  bool showsMenuBarIcon() const { return settings_.values.showsMenuBarIcon; }
  bool largeCursor() const { return settings_.values.largeCursor; }
  bool preventDisplaySleep() const { return settings_.values.preventDisplaySleep; }
  bool autoRestartOnWake() const { return settings_.values.autoRestartOnWake; }
  bool allowReceiverConnectTrigger() const { return settings_.values.allowReceiverConnectTrigger; }
  const std::string& localPairingPIN() const { return settings_.localPairingPIN; }
  bool verboseDisplayLogging() const { return settings_.values.verboseDisplayLogging; }
  bool audioEnabled() const { return settings_.values.audioEnabled; }
  bool brightnessKeysAdjustIMac() const { return settings_.values.brightnessKeysAdjustIMac; }
  const KXServiceSettings& settings() const { return settings_.values; }

  void setLanguage(KXDisplaySenderLanguage language);
  void setShowsMenuBarIcon(bool shows);
  void setLargeCursor(bool large);
  void setPreventDisplaySleep(bool prevent);
  void setAutoRestartOnWake(bool restart);
  void setAllowReceiverConnectTrigger(bool allow);
  void setVerboseDisplayLogging(bool verbose);
  void setAudioEnabled(bool enabled);
  void setBrightnessKeysAdjustIMac(bool adjust);

  // Summaries (service_summaries.cpp).
  std::string formattedLocalPairingPIN() const;
  std::string sessionTitle(const KXDisplaySenderSession& session) const;
  bool anyConnected() const override;
  bool anyStreaming() const;
  int connectedSessionCount() const;
  std::string summaryStatusText() const;
  KZMenuBarIconState menuBarIconState() const;
  void scheduleBrightnessKeysUpdate();

  // Session list (service_session_list.cpp).
  KXDisplaySenderSession& addSession();
  void removeSession(KXDisplaySenderSession& session);
  void stopAll(const std::string& reason, std::function<void()> completion = nullptr);
  void quitAfterUserRequest();
  bool userQuitPending() const { return sessions_.userQuitPending; }

  // Per-receiver preferences (service_receiver_preferences.cpp).
  std::optional<std::string> receiverProfileKey(const KXDisplaySenderSession& session) const;
  void applyDisplayProfile(KXDisplayProfile profile, KXDisplaySenderSession& session);
  void restoreDisplayProfile(KXDisplaySenderSession& session);
  void setCodecPreference(KXDisplayCodecPreference preference, KXDisplaySenderSession& session);
  void restoreCodecPreference(const KXDiscoveredReceiver& receiver, KXDisplaySenderSession& session,
                              bool defaultToAutomatic);
  void migrateReceiverPreferences(const KXDiscoveredReceiver& receiver);
  bool hasSavedDisplayProfile(const KXDisplaySenderSession& session) const;

  // The record a session is saved as.
  KXPersistedSession savedRecord(const KXDisplaySenderSession& session) const;

  // Session host.
  std::vector<KXDiscoveredReceiver> discoveredReceivers() const override { return discovery_.discoveredReceivers; }

  // Add-ons (service_addon_state.cpp).
  const std::vector<KXAddonRecord>& addons() const { return addons_.addons; }
  // Switches on the first usable add-on that lists `capability`; whether the capability is enabled after.
  bool enableAddon(KXAddonCapability capability);
  static bool isAddonCompatible(const KXAddonRecord& record);
  // For the settings views after an import or a switch (the store publishes no new list then).
  void normalizeAddonState();

  // Input control role (service_input_role.cpp).
  void setInputControlRole(KXInputControlRole role, KXDisplaySenderSession& session);
  void switchSenderMasterTarget(int direction);
  void switchReceiverMasterTarget(KXDisplaySenderSession& session, int direction);

  // Permissions, settings panes and relaunch (service_permissions.cpp).
  int privacyPermissionsRevision() const { return permissions_.privacyPermissionsRevision; }
  bool showingPermissionAssistant() const { return permissions_.showingPermissionAssistant; }
  void setShowingPermissionAssistant(bool showing);
  void requestScreenRecordingPermission(bool openSettingsIfStillDenied);
  void requestInputMonitoringPermission();
  // Asks for accessibility when it is missing (this desktop can only check again) and makes the views look
  // again; nothing when it is granted. Whether it was granted before the request.
  bool requestAccessibilityPermissionIfUntrusted();
  void restartAfterPermissionChange();
  void openAccessibilitySettings();
  void openScreenRecordingSettings();
  void openInputMonitoringSettings();

  // Configuration checks (service_configuration_checks.cpp).
  std::vector<KXConfigurationCheck> configurationChecks(const KXDisplaySenderSession& session) const;
  // Local links (service_local_links.cpp).
  const std::vector<KXLocalLinkInterface>& localInterfaces() const { return links_.localInterfaces; }
  void refreshLocalInterfaces(bool rescanReceivers);
  std::optional<KXLocalLinkInterface> firstDirectUSBCableInterface() const;
  std::vector<KXLocalLinkInterface> availableInterfaces(KXTransportKind kind) const;
  std::vector<KXTransportKind> availableTransportKinds() const;
  std::optional<KXLocalLinkInterface> suggestedInterfaceForNewSession(KXTransportKind kind) const;
  std::string defaultLocalInterfaceIP(KXTransportKind kind) const;
  void normalizeSessionInterfaces();
  void transportDidChange(KXDisplaySenderSession& session);
  std::string localInterfaceSummaryText() const;
  std::string interfaceDisplayText(const std::string& ip) const;

  // Receiver binding (service_receiver_binding.cpp) and presence (service_connect_triggers.cpp).
  void applyDiscoveredReceiver(const KXDiscoveredReceiver& receiver, KXDisplaySenderSession& session);
  // This sender's presence ID; empty without an identity.
  std::string senderPresenceID() const;

 signals:
  void changed();
  void sessionsChanged();
  void languageChanged();
  void showsMenuBarIconChanged();
  void largeCursorChanged();
  void preventDisplaySleepChanged();
  void autoRestartOnWakeChanged();
  void allowReceiverConnectTriggerChanged();
  void verboseDisplayLoggingChanged();
  void audioEnabledChanged();
  void brightnessKeysAdjustIMacChanged();
  void addonsChanged();
  void privacyPermissionsRevisionChanged();
  void showingPermissionAssistantChanged();
  void localInterfacesChanged();
  void discoveredReceiversChanged();
  // A receiver's request made `session` dial; `bindsReceiver` when it was bound to the receiver first.
  void receiverConnectTriggered(KXDisplaySenderSession* session, bool bindsReceiver, bool useLocalPairingPIN);

 private:
  // Stores `value` in the setting and under `key`, and announces the write.
  void storeSetting(bool& field, bool value, const char* key, void (KXDisplaySenderService::*signal)());
  // A setting every session holds a copy of: stored, handed to each session, then changed().
  void storeSessionSetting(bool& field, bool value, const char* key, void (KXDisplaySenderService::*signal)(),
                           void (KXDisplaySenderSession::*apply)(bool));
  // Runs `work` once on the main queue however often it is asked for before it runs.
  void coalesce(bool& scheduled, void (KXDisplaySenderService::*work)());
  void updateBrightnessKeys();

  // Session list.
  KXDisplaySenderSession* makeSession();
  void attachSession(KXDisplaySenderSession& session);
  void sessionChanged();
  void finishQuit();

  // Persistence (service_persistence.cpp).
  void schedulePersist();
  void persistSessions();
  void restorePersistedSessions();
  void apply(const KXPersistedSession& record, KXDisplaySenderSession& session);
  // Keeps the bytes under a time-stamped key of their own; what was done, for the log.
  std::string keepUnreadableSessions(const std::vector<std::uint8_t>& bytes);

  // Language push (service_language_push.cpp).
  void pushLanguageToConnectedSessions();

  // Add-ons, input control, clipboard and permissions.
  void subscribeToAddons();
  void updateInputRelayController();
  void wireInputRelayController(KXDisplaySenderSession& holder);
  void sendInputControlModeToConnectedSessions();
  void startClipboardMonitoringIfNeeded();
  void scheduleClipboardPoll();
  void stopClipboardMonitoring();
  void pollClipboardIfNeeded();
  void raisePrivacyPermissionsRevision();
  void finishRelaunch();
  // Discovery, binding, connect requests and presence.
  void startDiscovery();
  void handleDiscoveredReceivers(const std::vector<KXDiscoveredReceiver>& receivers);
  void reconcileDiscoveredReceivers(const std::vector<KXDiscoveredReceiver>& receivers);
  // Binding; `inPlace` (reconciliation) keeps the codec when none is stored and restores no display profile.
  void bindReceiver(const KXDiscoveredReceiver& receiver, KXDisplaySenderSession& session, bool inPlace);
  void choosePath(const KXDiscoveredReceiver& receiver, KXDisplaySenderSession& session);
  // `receivers` none: every idle session; else idle sessions bound to a listed receiver.
  void retryPendingReconnects(const std::string& reason, const std::vector<KXDiscoveredReceiver>* receivers);
  void scheduleOfflineSelectionFallbackSettle();
  void restartDiscovery();
  bool handleReceiverConnectTriggers(const std::vector<KXDiscoveredReceiver>& receivers);
  void updateSenderPresenceAdvertisement();
  // Connected, streaming, testing the cable, or dialing or closing a connection.
  bool sessionHoldsLink(const KXDisplaySenderSession& session) const;

  KXServiceEnvironment environment_;
  KXServiceSettingsFacet settings_;
  KXServiceSessionsFacet sessions_;
  KXServiceDiscoveryFacet discovery_;
  KXServiceAddonFacet addons_;
  KXServiceInputFacet input_;
  KXServicePermissionFacet permissions_;
  KXServiceLinksFacet links_;
};
