// Asking for the privacy permissions, the counter that makes the views look again, the permissions
// window, the settings panes and the relaunch after a grant changed.
#include <QPointer>

#include "platform/log/log.h"
#include "sender/service/display_sender_service.h"

namespace {

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.sender", "permissions");
  return instance;
}

}  // namespace

void KXDisplaySenderService::raisePrivacyPermissionsRevision() {
  ++permissions_.privacyPermissionsRevision;
  emit privacyPermissionsRevisionChanged();
  scheduleBrightnessKeysUpdate();
}

void KXDisplaySenderService::requestScreenRecordingPermission(bool openSettingsIfStillDenied) {
  if (!permissions_.hasPromptedScreenRecordingThisLaunch) {
    permissions_.hasPromptedScreenRecordingThisLaunch = true;
    qv::dispatch::Scheduler* scheduler = environment_.scheduler;
    environment_.privacy->probeScreenContent([self = QPointer(this), scheduler](std::optional<std::string> failure) {
      scheduler->schedule(qv::dispatch::Duration::zero(), [self, failure = std::move(failure)] {
        if (!self) return;
        if (failure) logger().notice("screen content probe failed: " + *failure);
        self->raisePrivacyPermissionsRevision();
      });
    });
  } else if (openSettingsIfStillDenied && !environment_.privacy->check().screenCapture) {
    openScreenRecordingSettings();
  }
  raisePrivacyPermissionsRevision();
}

void KXDisplaySenderService::requestInputMonitoringPermission() {
  const qv::privacy::Grants grants = environment_.privacy->requestInputMonitoring();
  if (!grants.inputMonitoring) logger().notice("input monitoring not available: " + grants.reason);
  raisePrivacyPermissionsRevision();
}

bool KXDisplaySenderService::requestAccessibilityPermissionIfUntrusted() {
  const qv::privacy::Grants grants = environment_.privacy->check();
  if (grants.accessibility) return true;
  logger().notice("accessibility not available: " + grants.reason);
  raisePrivacyPermissionsRevision();
  return false;
}

void KXDisplaySenderService::setShowingPermissionAssistant(bool showing) {
  const bool before = permissions_.showingPermissionAssistant;
  permissions_.showingPermissionAssistant = showing;
  emit showingPermissionAssistantChanged();
  if (showing != before) environment_.showPermissionAssistant(showing);
}

void KXDisplaySenderService::openAccessibilitySettings() {
  environment_.settingsPanes->open(qv::settingspane::Pane::accessibility);
}

void KXDisplaySenderService::openScreenRecordingSettings() {
  environment_.settingsPanes->open(qv::settingspane::Pane::screenRecording);
}

void KXDisplaySenderService::openInputMonitoringSettings() {
  environment_.settingsPanes->open(qv::settingspane::Pane::inputMonitoring);
}

// The receivers are told first, as on a quit, since the new instance will want their one session slot.
void KXDisplaySenderService::restartAfterPermissionChange() {
  if (permissions_.relaunchPending) return;
  permissions_.relaunchPending = true;
  setShowingPermissionAssistant(false);
  stopAll(KXDisplaySenderSession::kReasonQuit, [self = QPointer(this)] { if (self) self->finishRelaunch(); });
  environment_.scheduler->schedule(kQuitFallback, [self = QPointer(this)] { if (self) self->finishRelaunch(); });
}

void KXDisplaySenderService::finishRelaunch() {
  if (!permissions_.relaunchPending) return;
  permissions_.relaunchPending = false;
  if (!environment_.startNewInstance()) {
    logger().error("relaunch: the new instance did not start; this one keeps running");
    return;
  }
  environment_.terminate();
}
