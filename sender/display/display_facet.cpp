#include "sender/display/display_facet.h"

#include <algorithm>

#include "sender/texts/display_sender_l10n.h"
#include "sender/texts/localization_store.h"

namespace {

constexpr const char* kDisplayStatePlaceholderKey = "sender.display_state.na";

}  // namespace

KXDisplayFacet::KXDisplayFacet(KXSessionFacetHost& host, std::unique_ptr<KXSessionDisplayServices> services,
                               qv::defaults::Domain& defaults)
    : host_(host), services_(std::move(services)), defaults_(defaults) {
  virtualDisplayText_ = storeText("sender.virtual_display_not_created");
  displayStateText_ = storeText(kDisplayStatePlaceholderKey);
  // The services deliver on the main thread and drop reports once they (and so this facet) are gone.
  services_->setReconfigurationHandler(
      [this, token = std::weak_ptr<const bool>(lifetime_)](std::uint32_t displayID, std::uint32_t flags) {
        if (alive(token)) handleDisplayReconfiguration(displayID, flags);
      });
}

std::string KXDisplayFacet::storeText(const char* key) const {
  return KXLocalizationStore::shared().string(key, host_.language());
}

void KXDisplayFacet::setBrightness(double level) {
  publish(brightness_, level, KXSessionProperty::brightness);
  sendBrightnessUpdate();
}

void KXDisplayFacet::setNightShiftEnabled(bool enabled) {
  publish(nightShiftEnabled_, enabled, KXSessionProperty::nightShiftEnabled);
  sendDisplayTweaks();
}

void KXDisplayFacet::setTrueToneEnabled(bool enabled) {
  publish(trueToneEnabled_, enabled, KXSessionProperty::trueToneEnabled);
  sendDisplayTweaks();
}

void KXDisplayFacet::setExtendedDisplayPlacement(KZDisplayRelativePlacement placement) {
  publish(extendedDisplayPlacement_, placement, KXSessionProperty::extendedDisplayPlacement);
}

void KXDisplayFacet::setExtendedDisplayOffset(std::optional<KZDisplayOffset> offset) {
  publish(extendedDisplayOffset_, offset, KXSessionProperty::extendedDisplayOffset);
}

// Without a connection they are dropped; the next connection sends the brightness again.
void KXDisplayFacet::sendBrightnessUpdate() {
  if (std::optional<KXBytes> packet = makeControlPacket(KXMonitorBrightness{brightness_}))
    host_.sendSealed(std::move(*packet));
}

void KXDisplayFacet::sendDisplayTweaks() {
  const KXMonitorDisplayTweaks tweaks{nightShiftEnabled_, trueToneEnabled_};
  if (std::optional<KXBytes> packet = makeControlPacket(tweaks)) host_.sendSealed(std::move(*packet));
}

// The receiver's own change of the tweaks is taken over without sending it back.
void KXDisplayFacet::adoptReportedTweaks(const KXMonitorDisplayTweaks& tweaks) {
  if (nightShiftEnabled_ == tweaks.nightShift && trueToneEnabled_ == tweaks.trueTone) return;
  publish(nightShiftEnabled_, tweaks.nightShift, KXSessionProperty::nightShiftEnabled);
  publish(trueToneEnabled_, tweaks.trueTone, KXSessionProperty::trueToneEnabled);
}

void KXDisplayFacet::adoptReceiverProfile(const KXMonitorDisplayProfile& profile) {
  publish(receiverSupportsNightShift_, profile.supportsNightShift.value_or(false),
          KXSessionProperty::receiverSupportsNightShift);
  publish(receiverSupportsTrueTone_, profile.supportsTrueTone.value_or(false),
          KXSessionProperty::receiverSupportsTrueTone);
}

void KXDisplayFacet::refreshLocalizedText() {
  const std::uint32_t displayID = services_->virtualDisplayID();
  const std::string displayName = services_->virtualDisplayName();
  std::string virtualDisplay;
  if (displayID != 0 && !displayName.empty()) {
    virtualDisplay = KXDisplaySenderL10n::virtualDisplaySummary(displayName, displayID, host_.language());
  } else if (fallbackState_.isActive) {
    virtualDisplay = storeText("sender.virtual_display_screen_sharing_fallback");
  } else {
    virtualDisplay = storeText("sender.virtual_display_not_created");
  }
  publish(virtualDisplayText_, std::move(virtualDisplay), KXSessionProperty::virtualDisplayText);
}

void KXDisplayFacet::showNoDisplayState() {
  publish(displayStateText_, storeText(kDisplayStatePlaceholderKey), KXSessionProperty::displayStateText);
}

void KXDisplayFacet::beginStop(bool persistArrangement) {
  isRestoringVirtualDisplayFromFallback_ = false;
  fallbackState_ = {};
  if (persistArrangement) persistExtendedDisplayArrangementIfNeeded();
  services_->endCaptureActivity();
}

void KXDisplayFacet::finishStop() {
  host_.scheduler().schedule(qv::dispatch::Duration::zero(), [this, token = std::weak_ptr<const bool>(lifetime_)] {
    if (alive(token)) services_->destroyVirtualDisplay();
  });
  preConnectMainDisplayID_ = 0;
  headlessMirrorUsesVirtualDisplay_ = false;
  showNoDisplayState();
}

KXCaptureDisplay KXDisplayFacet::captureDisplay() const {
  std::uint32_t displayID = services_->virtualDisplayID();
  if (fallbackState_.isActive) {
    displayID = fallbackDisplayID_;
  } else if (host_.captureSource() == KXDisplayCaptureSource::desktopMirror && !headlessMirrorUsesVirtualDisplay_) {
    // A mirror shows the main display's picture; the root holds it only once, at the main display.
    displayID = services_->mainDisplayID();
  }
  if (displayID == 0) return {};
  return {displayID, services_->displayRootRect(displayID)};
}

bool KXDisplayFacet::shouldUseHeadlessVirtualDisplay(std::uint32_t virtualDisplayID, std::uint32_t mainDisplayID,
                                                     const std::vector<std::uint32_t>& onlineDisplayIDs) {
  if (virtualDisplayID == 0 || virtualDisplayID != mainDisplayID) return false;
  if (std::find(onlineDisplayIDs.begin(), onlineDisplayIDs.end(), virtualDisplayID) == onlineDisplayIDs.end())
    return false;
  return std::all_of(onlineDisplayIDs.begin(), onlineDisplayIDs.end(),
                     [&](std::uint32_t id) { return id == 0 || id == virtualDisplayID; });
}

// The receiver's report of the view it shows is what moves imacShowsOwnDesktop, not this request.
bool KXDisplayFacet::showIMacOwnDesktop(bool show) {
  if (!host_.isConnected() || !host_.receiverSupportsOwnDesktop()) return false;
  KXMonitorReceiverView request;
  request.view = show ? "ownDesktop" : "sender";
  std::optional<KXBytes> packet = makeControlPacket(request);
  if (!packet) return false;
  host_.sendSealed(std::move(*packet));
  return true;
}
