#include <QPointer>
#include <chrono>
#include <cstdio>

#include "platform/dispatch/coro.h"
#include "platform/dispatch/main_thread.h"
#include "platform/log/log.h"
#include "sender/display/desktop_configuration.h"
#include "sender/session/display_sender_session.h"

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

bool KXDisplaySenderSession::configureExtendedDesktop(std::uint32_t displayID) {
  const KXExtendedDesktopResult result = displayServices_->configureExtendedDesktop(extendedDesktopRequest(displayID));
  if (result.placement) display_.extendedDisplayPlacement = *result.placement;
  return result.configured;
}

KXExtendedDesktopRequest KXDisplaySenderSession::extendedDesktopRequest(std::uint32_t displayID) {
  KXExtendedDesktopRequest request;
  request.virtualDisplayID = displayID;
  request.preConnectMainDisplayID = display_.preConnectMainDisplayID;
  request.preConnectMainDisplayMode = display_.preConnectMainDisplayMode;
  request.offset = display_.extendedDisplayOffset;
  request.placement = display_.extendedDisplayPlacement;
  request.preset = capture_.capturePreset;
  if (capture_.activeProfile) request.saved = loadSavedExtendedDisplayArrangement(*capture_.activeProfile);
  return request;
}

bool KXDisplaySenderSession::mainDisplayModeDriftedFromPreConnect() const {
  const std::uint32_t mainID = display_.preConnectMainDisplayID;
  if (mainID == 0 || mainID != displayServices_->mainDisplayID() || !display_.preConnectMainDisplayMode) return false;
  const std::optional<qv::display::DisplayMode> current = displayServices_->displayMode(mainID);
  return !current || !kxSameDisplayMode(*current, *display_.preConnectMainDisplayMode);
}

bool KXDisplaySenderSession::recoveryStillWanted(KXDisplayCaptureSource source, std::uint32_t displayID) const {
  return capture_.captureSource == source && displayServices_->virtualDisplayID() == displayID &&
         capture_.activeProfile.has_value();
}

void KXDisplaySenderSession::scheduleExtendedDesktopRecovery(std::uint32_t displayID) {
  qv::dispatch::onMain([self = QPointer(this), displayID] {
    if (self) self->runExtendedDesktopRecovery(displayID);
  });
}

void KXDisplaySenderSession::scheduleDesktopMirrorRecovery(std::uint32_t displayID) {
  qv::dispatch::onMain([self = QPointer(this), displayID] {
    if (self) self->runDesktopMirrorRecovery(displayID);
  });
}

QCoro::Task<> KXDisplaySenderSession::runExtendedDesktopRecovery(std::uint32_t displayID) {
  const QPointer<KXDisplaySenderSession> self(this);
  constexpr KXDisplayCaptureSource source = KXDisplayCaptureSource::extendedDesktop;
  co_await qv::dispatch::sleepFor(scheduler(), kExtendedFirstWait);
  for (int attempt = 1; self && recoveryStillWanted(source, displayID); ++attempt) {
    // A display still where this session put it was not moved by anyone: placing it again would only move
    // it once more.
    if (displayServices_->extendedDesktopInPlace(extendedDesktopRequest(displayID))) {
      refreshDisplayStateText(displayID);
      break;
    }
    const bool configured = configureExtendedDesktop(displayID);
    refreshDisplayStateText(displayID);
    console("Quorvastine: extended desktop recovery attempt %d for %u configured=%d state=%s", attempt, displayID,
            configured ? 1 : 0, display_.displayStateText.c_str());
    if (configured || attempt >= kRecoveryAttempts) break;
    co_await qv::dispatch::sleepFor(scheduler(), kRetryWait);
  }
  if (!self || !display_.preConnectMainDisplayMode) co_return;
  co_await qv::dispatch::sleepFor(scheduler(), kLateSettlingWait);
  if (!self) co_return;
  if (recoveryStillWanted(source, displayID) && mainDisplayModeDriftedFromPreConnect()) {
    qv::log::console("Quorvastine: main display mode drifted during late settling; re-applying pre-connect mode");
    configureExtendedDesktop(displayID);
    refreshDisplayStateText(displayID);
  }
  display_.preConnectMainDisplayID = 0;
  display_.preConnectMainDisplayMode.reset();
}

QCoro::Task<> KXDisplaySenderSession::runDesktopMirrorRecovery(std::uint32_t displayID) {
  const QPointer<KXDisplaySenderSession> self(this);
  constexpr KXDisplayCaptureSource source = KXDisplayCaptureSource::desktopMirror;
  co_await qv::dispatch::sleepFor(scheduler(), kMirrorFirstWait);
  for (int attempt = 1; self && recoveryStillWanted(source, displayID); ++attempt) {
    if (displayServices_->displayMirrorsAnother(displayID)) {
      refreshDisplayStateText(displayID);
      co_return;
    }
    const bool configured = displayServices_->configureDesktopMirror(displayID);
    refreshDisplayStateText(displayID);
    console("Quorvastine: desktop mirror recovery attempt %d for %u configured=%d state=%s", attempt, displayID,
            configured ? 1 : 0, display_.displayStateText.c_str());
    if (configured || displayServices_->displayMirrorsAnother(displayID) || attempt >= kRecoveryAttempts) co_return;
    co_await qv::dispatch::sleepFor(scheduler(), kRetryWait);
  }
}
