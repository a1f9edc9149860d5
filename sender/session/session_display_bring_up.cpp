#include <QPointer>
#include <chrono>
#include <cstdio>

#include "platform/dispatch/coro.h"
#include "platform/dispatch/main_thread.h"
#include "platform/log/log.h"
#include "sender/display/receiver_backed_virtual_display_session.h"
#include "sender/display/virtual_display_fallback_policy.h"
#include "sender/link/secure/secure_log.h"
#include "sender/session/display_sender_session.h"
#include "sender/texts/display_sender_l10n.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kOnlineCheckInterval = 100ms;
constexpr int kOnlineChecks = 20;

void console(const char* format, auto... values) {
  char line[320];
  std::snprintf(line, sizeof line, format, values...);
  qv::log::console(line);
}

}  // namespace

void KXDisplaySenderSession::startDisplayBringUp(const KXMonitorDisplayProfile& profile) {
  qv::dispatch::onMain([self = QPointer(this), profile] {
    if (self) self->runDisplayBringUp(profile);
  });
}

// From the receiver's profile to a running capture. Every wait ends the task when the session has
// stopped or dialled again meanwhile, so no display is made for a link that is gone.
QCoro::Task<> KXDisplaySenderSession::runDisplayBringUp(KXMonitorDisplayProfile profile) {
  const QPointer<KXDisplaySenderSession> self(this);
  const std::shared_ptr<KXSessionConnection> connection = link_->connection();
  const auto current = [&] { return self && link_->connection() == connection && connection; };
  if (!current()) co_return;

  if (const std::optional<std::string> refusal = ReceiverBackedVirtualDisplaySession::refusalReason(profile)) {
    kzSecureConnectionLog().error("display: receiver profile cannot size a virtual display: " + *refusal);
    setStatus(Status::plain(Status::Case::virtualDisplayCreationFailed));
    co_return;
  }
  setStatus(Status::plain(Status::Case::creatingVirtualDisplay));
  display_.headlessMirrorUsesVirtualDisplay = false;
  display_.virtualDisplayFallbackState = {};
  display_.fallbackDisplayID = 0;

  const bool extended = capture_.captureSource == KXDisplayCaptureSource::extendedDesktop;
  display_.preConnectMainDisplayID = 0;
  display_.preConnectMainDisplayMode.reset();
  if (extended) {
    display_.preConnectMainDisplayID = displayServices_->mainDisplayID();
    display_.preConnectMainDisplayMode = displayServices_->displayMode(display_.preConnectMainDisplayID);
    if (const auto& mode = display_.preConnectMainDisplayMode) {
      console("Quorvastine: snapshotted main display %u mode %dx%d (backing %dx%d @ %.1fHz) before virtual display "
              "creation",
              display_.preConnectMainDisplayID, mode->pointWidth, mode->pointHeight, mode->pixelWidth,
              mode->pixelHeight, mode->refreshRate);
    }
  }

  const bool created = createVirtualDisplay(profile);
  if (created) {
    co_await configureCreatedVirtualDisplayIfNeeded();
    if (!current()) co_return;
  } else {
    const std::optional<std::uint32_t> fallback = KXVirtualDisplayFallbackPolicy::fallbackDisplayID(
        displayServices_->mainDisplayID(), displayServices_->onlineDisplayIDs());
    if (!fallback) {
      setStatus(Status::plain(Status::Case::virtualDisplayCreationFailed));
      stop(std::nullopt, true, kReasonInternalStop);
      co_return;
    }
    enterVirtualDisplayFallback(*fallback);
    kzSecureConnectionLog().error("capture: virtual display slot unavailable (likely macOS Screen Sharing); "
                                  "falling back to display " + std::to_string(*fallback));
  }

  capture_.sessionAckSent = false;
  capture_.captureBlockedByScreenRecordingPermission = false;
  setStatus(Status::startingCapture(std::string(capture_.capturePreset.description()), capture_.captureSource));
  startBringUpCapture(profile, created, false);
}

void KXDisplaySenderSession::startBringUpCapture(const KXMonitorDisplayProfile& profile, bool created,
                                                 bool onFallbackRetry) {
  captureServices_->startCapture(profile, [self = QPointer(this), connection = link_->connection(), profile, created,
                                           onFallbackRetry](bool started) {
    if (self && self->link_->connection() == connection)
      self->finishDisplayBringUp(profile, created, onFallbackRetry, started);
  });
}

void KXDisplaySenderSession::finishDisplayBringUp(const KXMonitorDisplayProfile& profile, bool created,
                                                  bool onFallbackRetry, bool started) {
  if (!started && created && !onFallbackRetry && !capture_.captureBlockedByScreenRecordingPermission) {
    const std::optional<std::uint32_t> fallback = KXVirtualDisplayFallbackPolicy::fallbackDisplayID(
        displayServices_->mainDisplayID(), displayServices_->onlineDisplayIDs());
    if (fallback) {
      captureServices_->teardownCapturePipelineOnly();
      displayServices_->destroyVirtualDisplay();
      enterVirtualDisplayFallback(*fallback);
      kzSecureConnectionLog().error("capture: initial virtual display capture failed; falling back to display " +
                                    std::to_string(*fallback));
      startBringUpCapture(profile, created, true);
      return;
    }
  }

  if (started) {
    if (!display_.virtualDisplayFallbackState.isActive) {
      const std::uint32_t displayID = displayServices_->virtualDisplayID();
      if (capture_.captureSource == KXDisplayCaptureSource::extendedDesktop) {
        scheduleExtendedDesktopRecovery(displayID);
      } else if (!display_.headlessMirrorUsesVirtualDisplay) {
        scheduleDesktopMirrorRecovery(displayID);
      }
    }
    if (!capture_.sessionAckSent) setStatus(Status::plain(Status::Case::captureStartedWaitingFirstFrame));
    return;
  }

  if (capture_.captureBlockedByScreenRecordingPermission) {
    capture_.captureBlockedByScreenRecordingPermission = false;
    environment_.suspendAutomaticReconnect("screen recording permission required");
    disarmAutomaticReconnect();
    stop(std::nullopt, false, kReasonScreenRecordingPermission);
    return;
  }
  stop(std::nullopt, true, kReasonInternalStop);
}

bool KXDisplaySenderSession::createVirtualDisplay(const KXMonitorDisplayProfile& profile) {
  const std::string receiverKey = extendedDisplayIdentityKey(profile);
  const KXDisplayCapturePreset preset = capture_.capturePreset;
  const KXDisplayCaptureSource source = capture_.captureSource;
  const KXReceiverPanel panel{static_cast<int>(profile.panelWidth), static_cast<int>(profile.panelHeight),
                              profile.hiDPI, profile.panelIsNonRetina()};
  const std::optional<KXVirtualDisplayModeSize> modeOverride =
      preset.virtualDisplayModeOverride(panel, source, capture_.matchRenderToStream);
  if (modeOverride) {
    const KXStreamDimensions stream = preset.resolvedStreamDimensions(panel.panelWidth, panel.panelHeight, source);
    const int factor = modeOverride->isHiDPI ? 2 : 1;
    console("Quorvastine: virtual display mode %dx%d %s (backing %dx%d) for %dx%d stream, panel %dx%d",
            modeOverride->width, modeOverride->height, modeOverride->isHiDPI ? "HiDPI" : "1x",
            modeOverride->width * factor, modeOverride->height * factor, stream.width, stream.height,
            panel.panelWidth, panel.panelHeight);
  }
  const double refreshRate = preset == KXDisplayCapturePreset::native5k ? 48.0 : 60.0;
  return displayServices_->createVirtualDisplay(profile, refreshRate, modeOverride,
                                                KXVirtualDisplayIdentity::forSource(source, receiverKey), receiverKey);
}

QCoro::Task<> KXDisplaySenderSession::configureCreatedVirtualDisplayIfNeeded() {
  const QPointer<KXDisplaySenderSession> self(this);
  display_.headlessMirrorUsesVirtualDisplay = false;
  if (capture_.captureSource == KXDisplayCaptureSource::desktopMirror) {
    const std::uint32_t displayID = displayServices_->virtualDisplayID();
    const bool online = co_await waitForOnlineDisplay(displayID);
    if (!self || displayServices_->virtualDisplayID() != displayID) co_return;
    bool headless = false;
    if (online) {
      headless = shouldUseHeadlessVirtualDisplay(displayID, displayServices_->mainDisplayID(),
                                                 displayServices_->onlineDisplayIDs());
      display_.headlessMirrorUsesVirtualDisplay = headless;
      if (headless) console("Quorvastine: headless mirror mode uses virtual display %u directly", displayID);
    }
    if (!headless && !displayServices_->displayMirrorsAnother(displayID) &&
        !(online && displayServices_->configureDesktopMirror(displayID))) {
      console("Quorvastine: unable to enable mirror mode for virtual display %u on first attempt; scheduling retry",
              displayID);
    }
  }
  publish(display_.virtualDisplayText,
          KXDisplaySenderL10n::virtualDisplaySummary(displayServices_->virtualDisplayName(),
                                                     displayServices_->virtualDisplayID(), language()),
          &KXDisplaySenderSession::virtualDisplayTextChanged);
  refreshDisplayStateText(displayServices_->virtualDisplayID());
}

QCoro::Task<bool> KXDisplaySenderSession::waitForOnlineDisplay(std::uint32_t displayID) {
  const QPointer<KXDisplaySenderSession> self(this);
  const auto online = [&] {
    const std::vector<std::uint32_t> ids = displayServices_->onlineDisplayIDs();
    return std::find(ids.begin(), ids.end(), displayID) != ids.end();
  };
  if (online()) co_return true;
  for (int check = 0; check < kOnlineChecks; ++check) {
    co_await qv::dispatch::sleepFor(scheduler(), kOnlineCheckInterval);
    if (!self) co_return false;
    if (online()) co_return true;
  }
  co_return false;
}

bool KXDisplaySenderSession::shouldUseHeadlessVirtualDisplay(std::uint32_t virtualDisplayID,
                                                             std::uint32_t mainDisplayID,
                                                             const std::vector<std::uint32_t>& onlineDisplayIDs) {
  if (virtualDisplayID == 0 || virtualDisplayID != mainDisplayID) return false;
  if (std::find(onlineDisplayIDs.begin(), onlineDisplayIDs.end(), virtualDisplayID) == onlineDisplayIDs.end())
    return false;
  return std::all_of(onlineDisplayIDs.begin(), onlineDisplayIDs.end(),
                     [&](std::uint32_t id) { return id == 0 || id == virtualDisplayID; });
}

void KXDisplaySenderSession::enterVirtualDisplayFallback(std::uint32_t fallbackDisplayID) {
  KXVirtualDisplayFallbackState& state = display_.virtualDisplayFallbackState;
  if (!state.isActive) {
    state.enteredAt = scheduler().clock().uptimeSeconds();
    state.lastRestoreProbeAt.reset();
    state.probeCount = 0;
  }
  state.isActive = true;
  display_.fallbackDisplayID = fallbackDisplayID;
  publish(display_.virtualDisplayText, storeText("sender.virtual_display_screen_sharing_fallback"),
          &KXDisplaySenderSession::virtualDisplayTextChanged);
}
