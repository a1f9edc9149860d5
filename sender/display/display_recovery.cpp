#include <chrono>
#include <cstdio>

#include "platform/dispatch/coro.h"
#include "platform/dispatch/main_thread.h"
#include "platform/log/log.h"
#include "sender/display/desktop_configuration.h"
#include "sender/display/display_facet.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRecoveryAttempts = 12;
constexpr auto kExtendedFirstWait = 250ms;
constexpr auto kMirrorFirstWait = 500ms;
constexpr auto kRetryWait = 500ms;
constexpr auto kLateSettlingWait = 1s;

void console(const char* format, auto... values) {
  char line[320];
  std::snprintf(line, sizeof line, format, values...);
  qv::log::console(line);
}

}  // namespace

bool KXDisplayFacet::configureExtendedDesktop(std::uint32_t displayID) {
  const KXExtendedDesktopResult result = services_->configureExtendedDesktop(extendedDesktopRequest(displayID));
  if (result.placement) extendedDisplayPlacement_ = *result.placement;
  return result.configured;
}

KXExtendedDesktopRequest KXDisplayFacet::extendedDesktopRequest(std::uint32_t displayID) {
  KXExtendedDesktopRequest request;
  request.virtualDisplayID = displayID;
  request.preConnectMainDisplayID = preConnectMainDisplayID_;
  request.preConnectMainDisplayMode = preConnectMainDisplayMode_;
  request.offset = extendedDisplayOffset_;
  request.placement = extendedDisplayPlacement_;
  request.preset = host_.capturePreset();
  if (const auto& profile = host_.activeProfile()) request.saved = loadSavedExtendedDisplayArrangement(*profile);
  return request;
}

bool KXDisplayFacet::mainDisplayModeDriftedFromPreConnect() const {
  const std::uint32_t mainID = preConnectMainDisplayID_;
  if (mainID == 0 || mainID != services_->mainDisplayID() || !preConnectMainDisplayMode_) return false;
  const std::optional<qv::display::DisplayMode> current = services_->displayMode(mainID);
  return !current || !kxSameDisplayMode(*current, *preConnectMainDisplayMode_);
}

bool KXDisplayFacet::recoveryStillWanted(KXDisplayCaptureSource source, std::uint32_t displayID) const {
  return host_.captureSource() == source && services_->virtualDisplayID() == displayID &&
         host_.activeProfile().has_value();
}

// The recovery of the display the capture now runs on: placed beside the desktop or mirroring it, as the
// source asks. A fallback display and a headless mirror's own display need none.
void KXDisplayFacet::scheduleRecoveryAfterCaptureStart(std::uint32_t displayID) {
  const bool extended = host_.captureSource() == KXDisplayCaptureSource::extendedDesktop;
  if (!extended && headlessMirrorUsesVirtualDisplay_) return;
  qv::dispatch::onMain([this, token = std::weak_ptr<const bool>(lifetime_), displayID, extended] {
    if (!alive(token)) return;
    if (extended) {
      runExtendedDesktopRecovery(displayID);
    } else {
      runDesktopMirrorRecovery(displayID);
    }
  });
}

QCoro::Task<> KXDisplayFacet::runExtendedDesktopRecovery(std::uint32_t displayID) {
  const std::weak_ptr<const bool> self = lifetime_;
  constexpr KXDisplayCaptureSource source = KXDisplayCaptureSource::extendedDesktop;
  co_await qv::dispatch::sleepFor(host_.scheduler(), kExtendedFirstWait);
  for (int attempt = 1; alive(self) && recoveryStillWanted(source, displayID); ++attempt) {
    // A display still where this session put it was not moved by anyone: placing it again would only move
    // it once more.
    if (services_->extendedDesktopInPlace(extendedDesktopRequest(displayID))) {
      refreshDisplayStateText(displayID);
      break;
    }
    const bool configured = configureExtendedDesktop(displayID);
    refreshDisplayStateText(displayID);
    console("Quorvastine: extended desktop recovery attempt %d for %u configured=%d state=%s", attempt, displayID,
            configured ? 1 : 0, displayStateText_.c_str());
    if (configured || attempt >= kRecoveryAttempts) break;
    co_await qv::dispatch::sleepFor(host_.scheduler(), kRetryWait);
  }
  if (!alive(self) || !preConnectMainDisplayMode_) co_return;
  co_await qv::dispatch::sleepFor(host_.scheduler(), kLateSettlingWait);
  if (!alive(self)) co_return;
  if (recoveryStillWanted(source, displayID) && mainDisplayModeDriftedFromPreConnect()) {
    qv::log::console("Quorvastine: main display mode drifted during late settling; re-applying pre-connect mode");
    configureExtendedDesktop(displayID);
    refreshDisplayStateText(displayID);
  }
  preConnectMainDisplayID_ = 0;
  preConnectMainDisplayMode_.reset();
}

QCoro::Task<> KXDisplayFacet::runDesktopMirrorRecovery(std::uint32_t displayID) {
  const std::weak_ptr<const bool> self = lifetime_;
  constexpr KXDisplayCaptureSource source = KXDisplayCaptureSource::desktopMirror;
  co_await qv::dispatch::sleepFor(host_.scheduler(), kMirrorFirstWait);
  for (int attempt = 1; alive(self) && recoveryStillWanted(source, displayID); ++attempt) {
    if (services_->displayMirrorsAnother(displayID)) {
      refreshDisplayStateText(displayID);
      co_return;
    }
    const bool configured = services_->configureDesktopMirror(displayID);
    refreshDisplayStateText(displayID);
    console("Quorvastine: desktop mirror recovery attempt %d for %u configured=%d state=%s", attempt, displayID,
            configured ? 1 : 0, displayStateText_.c_str());
    if (configured || services_->displayMirrorsAnother(displayID) || attempt >= kRecoveryAttempts) co_return;
    co_await qv::dispatch::sleepFor(host_.scheduler(), kRetryWait);
  }
}
