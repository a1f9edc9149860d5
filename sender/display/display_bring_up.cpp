// From the receiver's profile to a running capture: the virtual display, or a physical display in its place
// when none can be had or its capture fails. Every wait ends the task when the session has stopped or dialled
// again meanwhile, so no display is made for a link that is gone.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/dispatch/coro.h"
#include "platform/dispatch/main_thread.h"
#include "platform/log/log.h"
#include "sender/display/display_facet.h"
#include "sender/display/receiver_backed_virtual_display_session.h"
#include "sender/display/virtual_display_fallback_policy.h"
#include "sender/link/secure/secure_log.h"
#include "sender/texts/display_sender_l10n.h"

namespace {

using namespace std::chrono_literals;
using Status = KXDisplaySenderStatusState;

constexpr auto kOnlineCheckInterval = 100ms;
constexpr int kOnlineChecks = 20;
constexpr const char* kReasonInternalStop = "sender_internal_stop";
constexpr const char* kReasonScreenRecordingPermission = "sender_screen_recording_permission";

void console(const char* format, auto... values) {
  char line[320];
  std::snprintf(line, sizeof line, format, values...);
  qv::log::console(line);
}

}  // namespace

void KXDisplayFacet::startBringUp(const KXMonitorDisplayProfile& profile) {
  qv::dispatch::onMain([this, token = std::weak_ptr<const bool>(lifetime_), profile] {
    if (alive(token)) runBringUp(profile);
  });
}

QCoro::Task<> KXDisplayFacet::runBringUp(KXMonitorDisplayProfile profile) {
  const std::weak_ptr<const bool> self = lifetime_;
  const std::shared_ptr<const void> link = host_.currentLink();
  const auto current = [&] { return alive(self) && link && host_.currentLink() == link; };
  if (!current()) co_return;

  if (const std::optional<std::string> refusal = ReceiverBackedVirtualDisplaySession::refusalReason(profile)) {
    kzSecureConnectionLog().error("display: receiver profile cannot size a virtual display: " + *refusal);
    host_.setStatus(Status::plain(Status::Case::virtualDisplayCreationFailed));
    co_return;
  }
  host_.setStatus(Status::plain(Status::Case::creatingVirtualDisplay));
  headlessMirrorUsesVirtualDisplay_ = false;
  fallbackState_ = {};
  fallbackDisplayID_ = 0;

  const KXDisplayCaptureSource source = host_.captureSource();
  preConnectMainDisplayID_ = 0;
  preConnectMainDisplayMode_.reset();
  if (source == KXDisplayCaptureSource::extendedDesktop) {
    preConnectMainDisplayID_ = services_->mainDisplayID();
    preConnectMainDisplayMode_ = services_->displayMode(preConnectMainDisplayID_);
    if (const auto& mode = preConnectMainDisplayMode_) {
      console("Quorvastine: snapshotted main display %u mode %dx%d (backing %dx%d @ %.1fHz) before virtual display "
              "creation",
              preConnectMainDisplayID_, mode->pointWidth, mode->pointHeight, mode->pixelWidth, mode->pixelHeight,
              mode->refreshRate);
    }
  }

  const bool created = createVirtualDisplay(profile);
  if (created) {
    co_await configureCreatedVirtualDisplayIfNeeded();
    if (!current()) co_return;
  } else {
    const std::optional<std::uint32_t> fallback =
        KXVirtualDisplayFallbackPolicy::fallbackDisplayID(services_->mainDisplayID(), services_->onlineDisplayIDs());
    if (!fallback) {
      host_.setStatus(Status::plain(Status::Case::virtualDisplayCreationFailed));
      host_.endSession(std::nullopt, true, kReasonInternalStop);
      co_return;
    }
    enterVirtualDisplayFallback(*fallback);
    kzSecureConnectionLog().error("capture: virtual display slot unavailable (likely macOS Screen Sharing); "
                                  "falling back to display " + std::to_string(*fallback));
  }

  host_.setStatus(Status::startingCapture(std::string(host_.capturePreset().description()), host_.captureSource()));
  startBringUpCapture(profile, created, false);
}

void KXDisplayFacet::startBringUpCapture(const KXMonitorDisplayProfile& profile, bool created,
                                         bool onFallbackRetry) {
  host_.startFirstCapture(profile, [this, token = std::weak_ptr<const bool>(lifetime_), link = host_.currentLink(),
                                    profile, created, onFallbackRetry](bool started) {
    if (alive(token) && host_.currentLink() == link) finishBringUp(profile, created, onFallbackRetry, started);
  });
}

void KXDisplayFacet::finishBringUp(const KXMonitorDisplayProfile& profile, bool created, bool onFallbackRetry,
                                   bool started) {
  const bool blocked = host_.captureBlockedByScreenRecordingPermission();
  if (!started && created && !onFallbackRetry && !blocked) {
    const std::optional<std::uint32_t> fallback =
        KXVirtualDisplayFallbackPolicy::fallbackDisplayID(services_->mainDisplayID(), services_->onlineDisplayIDs());
    if (fallback) {
      host_.stopCapturePipeline();
      services_->destroyVirtualDisplay();
      enterVirtualDisplayFallback(*fallback);
      kzSecureConnectionLog().error("capture: initial virtual display capture failed; falling back to display " +
                                    std::to_string(*fallback));
      startBringUpCapture(profile, created, true);
      return;
    }
  }

  if (started) {
    if (!fallbackState_.isActive) scheduleRecoveryAfterCaptureStart(services_->virtualDisplayID());
    if (!host_.sessionAckSent()) host_.setStatus(Status::plain(Status::Case::captureStartedWaitingFirstFrame));
    return;
  }

  if (blocked) {
    host_.suspendAutomaticReconnect("screen recording permission required");
    host_.endSession(std::nullopt, false, kReasonScreenRecordingPermission);
    return;
  }
  host_.endSession(std::nullopt, true, kReasonInternalStop);
}

bool KXDisplayFacet::createVirtualDisplay(const KXMonitorDisplayProfile& profile) {
  const std::string receiverKey = extendedDisplayIdentityKey(profile);
  const KXDisplayCapturePreset preset = host_.capturePreset();
  const KXDisplayCaptureSource source = host_.captureSource();
  const KXReceiverPanel panel{static_cast<int>(profile.panelWidth), static_cast<int>(profile.panelHeight),
                              profile.hiDPI, profile.panelIsNonRetina()};
  const std::optional<KXVirtualDisplayModeSize> modeOverride =
      preset.virtualDisplayModeOverride(panel, source, host_.matchRenderToStream());
  if (modeOverride) {
    const KXStreamDimensions stream = preset.resolvedStreamDimensions(panel.panelWidth, panel.panelHeight, source);
    const int factor = modeOverride->isHiDPI ? 2 : 1;
    console("Quorvastine: virtual display mode %dx%d %s (backing %dx%d) for %dx%d stream, panel %dx%d",
            modeOverride->width, modeOverride->height, modeOverride->isHiDPI ? "HiDPI" : "1x",
            modeOverride->width * factor, modeOverride->height * factor, stream.width, stream.height,
            panel.panelWidth, panel.panelHeight);
  }
  const double refreshRate = preset == KXDisplayCapturePreset::native5k ? 48.0 : 60.0;
  return services_->createVirtualDisplay(profile, refreshRate, modeOverride,
                                         KXVirtualDisplayIdentity::forSource(source, receiverKey), receiverKey);
}

QCoro::Task<> KXDisplayFacet::configureCreatedVirtualDisplayIfNeeded() {
  const std::weak_ptr<const bool> self = lifetime_;
  headlessMirrorUsesVirtualDisplay_ = false;
  if (host_.captureSource() == KXDisplayCaptureSource::desktopMirror) {
    const std::uint32_t displayID = services_->virtualDisplayID();
    const bool online = co_await waitForOnlineDisplay(displayID);
    if (!alive(self) || services_->virtualDisplayID() != displayID) co_return;
    bool headless = false;
    if (online) {
      headless = shouldUseHeadlessVirtualDisplay(displayID, services_->mainDisplayID(), services_->onlineDisplayIDs());
      headlessMirrorUsesVirtualDisplay_ = headless;
      if (headless) console("Quorvastine: headless mirror mode uses virtual display %u directly", displayID);
    }
    if (!headless && !services_->displayMirrorsAnother(displayID) &&
        !(online && services_->configureDesktopMirror(displayID))) {
      console("Quorvastine: unable to enable mirror mode for virtual display %u on first attempt; scheduling retry",
              displayID);
    }
  }
  publish(virtualDisplayText_,
          KXDisplaySenderL10n::virtualDisplaySummary(services_->virtualDisplayName(), services_->virtualDisplayID(),
                                                     host_.language()),
          KXSessionProperty::virtualDisplayText);
  refreshDisplayStateText(services_->virtualDisplayID());
}

QCoro::Task<bool> KXDisplayFacet::waitForOnlineDisplay(std::uint32_t displayID) {
  const std::weak_ptr<const bool> self = lifetime_;
  const auto online = [&] {
    const std::vector<std::uint32_t> ids = services_->onlineDisplayIDs();
    return std::find(ids.begin(), ids.end(), displayID) != ids.end();
  };
  if (online()) co_return true;
  for (int check = 0; check < kOnlineChecks; ++check) {
    co_await qv::dispatch::sleepFor(host_.scheduler(), kOnlineCheckInterval);
    if (!alive(self)) co_return false;
    if (online()) co_return true;
  }
  co_return false;
}

void KXDisplayFacet::enterVirtualDisplayFallback(std::uint32_t fallbackDisplayID) {
  if (!fallbackState_.isActive) {
    fallbackState_.enteredAt = host_.scheduler().clock().uptimeSeconds();
    fallbackState_.lastRestoreProbeAt.reset();
    fallbackState_.probeCount = 0;
  }
  fallbackState_.isActive = true;
  fallbackDisplayID_ = fallbackDisplayID;
  publish(virtualDisplayText_, storeText("sender.virtual_display_screen_sharing_fallback"),
          KXSessionProperty::virtualDisplayText);
  refreshDisplayStateText(fallbackDisplayID);
}

void KXDisplayFacet::leaveVirtualDisplayFallback() {
  fallbackState_ = {};
  fallbackDisplayID_ = 0;
}
