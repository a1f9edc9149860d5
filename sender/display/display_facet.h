#pragma once
// The session's display facet: the virtual display that stands for the receiver's panel, its bring-up, the
// fallback to a physical display and the probes back, the extended and mirror recovery, the reconfiguration
// reports, the stored arrangement and the panel's brightness, Night Shift and True Tone. It owns their state
// and the display services; it reaches the session and the capture only through its host. Main thread only.

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/defaults.h"
#include "platform/display/display_types.h"
#include "sender/display/display_arrangement_math.h"
#include "sender/display/display_relative_placement.h"
#include "sender/display/session_display_services.h"
#include "sender/display/virtual_display_fallback_state.h"
#include "sender/facethost/session_facet_host.h"
#include "sender/link/wire/control_messages.h"
#include "sender/model/capture_display.h"

class KXDisplayFacet {
 public:
  KXDisplayFacet(KXSessionFacetHost& host, std::unique_ptr<KXSessionDisplayServices> services,
                 qv::defaults::Domain& defaults);
  KXDisplayFacet(const KXDisplayFacet&) = delete;
  KXDisplayFacet& operator=(const KXDisplayFacet&) = delete;

  // Published.
  const std::string& virtualDisplayText() const { return virtualDisplayText_; }
  const std::string& displayStateText() const { return displayStateText_; }
  double brightness() const { return brightness_; }
  bool nightShiftEnabled() const { return nightShiftEnabled_; }
  bool trueToneEnabled() const { return trueToneEnabled_; }
  bool receiverSupportsNightShift() const { return receiverSupportsNightShift_; }
  bool receiverSupportsTrueTone() const { return receiverSupportsTrueTone_; }
  KZDisplayRelativePlacement extendedDisplayPlacement() const { return extendedDisplayPlacement_; }
  const std::optional<KZDisplayOffset>& extendedDisplayOffset() const { return extendedDisplayOffset_; }

  // Brightness 0x35 and display tweaks 0x38 go out with each change; tweaks the receiver reported are not
  // sent back.
  void setBrightness(double level);
  void setNightShiftEnabled(bool enabled);
  void setTrueToneEnabled(bool enabled);
  void setExtendedDisplayPlacement(KZDisplayRelativePlacement placement);
  void setExtendedDisplayOffset(std::optional<KZDisplayOffset> offset);
  void sendBrightnessUpdate();
  void sendDisplayTweaks();
  void adoptReportedTweaks(const KXMonitorDisplayTweaks& tweaks);

  // The receiver's first display profile of a connection: what it offers of Night Shift and True Tone.
  void adoptReceiverProfile(const KXMonitorDisplayProfile& profile);
  // From the receiver's profile to a running capture, on the next main-loop turn.
  void startBringUp(const KXMonitorDisplayProfile& profile);
  // The virtual display's text in the session's language.
  void refreshLocalizedText();
  // The display state's placeholder in the session's language.
  void showNoDisplayState();

  // The session stops: no probe or fallback outlives it and, with `persistArrangement`, the arrangement of a
  // live extended display is stored. finishStop() follows at the end of the stop: the display goes on the
  // next scheduler turn and the texts show nothing live.
  void beginStop(bool persistArrangement);
  void finishStop();

  // The display capture takes: the fallback display while the fallback is active, the main display for a
  // mirror that is not headless, else the virtual display.
  KXCaptureDisplay captureDisplay() const;
  static bool shouldUseHeadlessVirtualDisplay(std::uint32_t virtualDisplayID, std::uint32_t mainDisplayID,
                                              const std::vector<std::uint32_t>& onlineDisplayIDs);
  bool headlessMirrorUsesVirtualDisplay() const { return headlessMirrorUsesVirtualDisplay_; }
  const KXVirtualDisplayFallbackState& virtualDisplayFallbackState() const { return fallbackState_; }
  void setVirtualDisplayFallbackState(const KXVirtualDisplayFallbackState& state) { fallbackState_ = state; }
  // Enters the fallback on `fallbackDisplayID`, or leaves it for the virtual display.
  void enterVirtualDisplayFallback(std::uint32_t fallbackDisplayID);
  void leaveVirtualDisplayFallback();
  // The display the fallback captures: the main display, else the first online one, asked up to 15 times
  // 0.1 s apart; none when there is none or the capture start went stale.
  QCoro::Task<std::optional<qv::display::DisplayInfo>> resolveFallbackMainCaptureDisplay(std::uint64_t generation);

  // Replaces any virtual display by one shaped after `profile`; true when one exists afterwards.
  bool createVirtualDisplay(const KXMonitorDisplayProfile& profile);
  // Mirrors the desktop onto a new virtual display where asked and publishes its texts.
  QCoro::Task<> configureCreatedVirtualDisplayIfNeeded();
  // The extended or mirror recovery of a display the capture now runs on.
  void scheduleRecoveryAfterCaptureStart(std::uint32_t displayID);

  // The probes back from the fallback display to a new virtual display.
  void scheduleVirtualDisplayRestoreFromFallback(const std::string& reason, double delaySeconds);
  bool isRestoringVirtualDisplayFromFallback() const { return isRestoringVirtualDisplayFromFallback_; }
  // A capture recovery takes over: a running probe no longer clears the flag.
  void abandonRestoreProbe() { isRestoringVirtualDisplayFromFallback_ = false; }

  // The stored arrangement, per receiver.
  std::string receiverIdentityDiscriminator(const KXMonitorDisplayProfile& profile) const;
  std::string extendedDisplayIdentityKey(const KXMonitorDisplayProfile& profile) const;
  std::string extendedArrangementDefaultsKey(const KXMonitorDisplayProfile& profile) const;
  std::optional<KXSavedExtendedDisplayArrangement> loadSavedExtendedDisplayArrangement(
      const KXMonitorDisplayProfile& profile);
  void persistExtendedDisplayArrangementIfNeeded();
  void clearSavedExtendedDisplayArrangementForCurrentReceiver();
  std::string describeDisplayState(std::uint32_t displayID) const;

  // Arrangement operations, each one display transaction.
  std::uint32_t liveExtendedVirtualDisplayID() const;
  void setMainDisplay(std::uint32_t displayID);
  void applyExtendedDisplayWorldOrigin(KZPoint origin, KZSize virtualSize);
  void syncExtendedDisplayPlacementFromSystem();

  // Asks the receiver to show its own desktop or the stream; false when not connected, not offered by the
  // receiver, or not encodable.
  bool showIMacOwnDesktop(bool show);

  KXSessionDisplayServices& services() { return *services_; }
  const KXSessionDisplayServices& services() const { return *services_; }

 private:
  template <class T, class U>
  void publish(T& field, U&& value, KXSessionProperty property) {
    field = std::forward<U>(value);
    host_.announce(property);
  }
  bool alive(const std::weak_ptr<const bool>& token) const { return !token.expired(); }
  std::string storeText(const char* key) const;
  void refreshDisplayStateText(std::uint32_t displayID);

  // Bring-up.
  QCoro::Task<> runBringUp(KXMonitorDisplayProfile profile);
  void startBringUpCapture(const KXMonitorDisplayProfile& profile, bool created, bool onFallbackRetry);
  void finishBringUp(const KXMonitorDisplayProfile& profile, bool created, bool onFallbackRetry, bool started);
  QCoro::Task<bool> waitForOnlineDisplay(std::uint32_t displayID);

  // Fallback restore.
  bool restoreProbeAllowed() const;
  bool restoreStillCurrent(std::uint64_t generation) const;
  QCoro::Task<> runVirtualDisplayRestore(std::uint64_t generation, KXMonitorDisplayProfile profile,
                                         std::string reason, double delaySeconds);
  QCoro::Task<> returnToFallbackAfterFailedRestore(std::uint64_t generation, KXMonitorDisplayProfile profile,
                                                   double probedAt);

  // Extended desktop and mirror recovery.
  KXExtendedDesktopRequest extendedDesktopRequest(std::uint32_t displayID);
  bool configureExtendedDesktop(std::uint32_t displayID);
  bool mainDisplayModeDriftedFromPreConnect() const;
  bool recoveryStillWanted(KXDisplayCaptureSource source, std::uint32_t displayID) const;
  QCoro::Task<> runExtendedDesktopRecovery(std::uint32_t displayID);
  QCoro::Task<> runDesktopMirrorRecovery(std::uint32_t displayID);

  // Reconfiguration reports.
  void handleDisplayReconfiguration(std::uint32_t displayID, std::uint32_t flags);

  KXSessionFacetHost& host_;
  std::unique_ptr<KXSessionDisplayServices> services_;
  qv::defaults::Domain& defaults_;
  // Tasks and reports that arrive after the facet is gone find this expired.
  std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);

  std::string virtualDisplayText_;
  std::string displayStateText_;
  double brightness_ = 1.0;
  bool nightShiftEnabled_ = false;
  bool trueToneEnabled_ = false;
  bool receiverSupportsNightShift_ = false;
  bool receiverSupportsTrueTone_ = false;
  // Saved with the session.
  KZDisplayRelativePlacement extendedDisplayPlacement_ = KZDisplayRelativePlacement::right;
  std::optional<KZDisplayOffset> extendedDisplayOffset_;

  KXVirtualDisplayFallbackState fallbackState_;
  // The display capture takes while the fallback is active.
  std::uint32_t fallbackDisplayID_ = 0;
  bool isRestoringVirtualDisplayFromFallback_ = false;
  std::uint32_t preConnectMainDisplayID_ = 0;
  std::optional<qv::display::DisplayMode> preConnectMainDisplayMode_;
  bool headlessMirrorUsesVirtualDisplay_ = false;
};
