#include "sender/connection/link_facet.h"
#include "sender/texts/display_sender_l10n.h"

// A new receiver address or identity: what was known of the old receiver no longer holds. The host's
// relays forget theirs from the setter that calls this.
void KXLinkFacet::resetReceiverHints() {
  receiverSupportsHEVCDecodeHint_.reset();
  receiverSupportsHEVCSoftwareDecodeHint_.reset();
  if (stoppedFromSharingMenu_) publish(stoppedFromSharingMenu_, false, KXSessionProperty::stoppedFromSharingMenu);
}

void KXLinkFacet::setReceiverHEVCHints(std::optional<bool> decode, std::optional<bool> softwareDecode) {
  receiverSupportsHEVCDecodeHint_ = decode;
  receiverSupportsHEVCSoftwareDecodeHint_ = softwareDecode;
}

void KXLinkFacet::adoptReceiverPanel(const KXMonitorDisplayProfile& profile) {
  refreshReceiverPanelScaling(profile);
  std::optional<KXStreamDimensions> pixels;
  if (profile.panelWidth >= 1 && profile.panelHeight >= 1) {
    pixels = KXStreamDimensions{static_cast<int>(profile.panelWidth), static_cast<int>(profile.panelHeight)};
  }
  publish(receiverPanelPixels_, pixels, KXSessionProperty::receiverPanelPixels);
  receiverSupportsHEVCSoftwareDecodeHint_ = profile.supportsHEVCSoftwareDecode;
  if (profile.supportsHEVCDecode) receiverSupportsHEVCDecodeHint_ = profile.supportsHEVCDecode;
}

void KXLinkFacet::adoptReceiverView(const KXMonitorDisplayProfile& profile) {
  publish(receiverSupportsOwnDesktop_, profile.supportsOwnDesktop.value_or(false),
          KXSessionProperty::receiverSupportsOwnDesktop);
  publish(imacShowsOwnDesktop_, false, KXSessionProperty::imacShowsOwnDesktop);
  publish(imacOwnDesktopPromptReason_, std::nullopt, KXSessionProperty::imacOwnDesktopPromptReason);
  refreshReceiverPanelText(profile);
}

void KXLinkFacet::refreshReceiverPanelScaling(const KXMonitorDisplayProfile& profile) {
  publish(receiverPanelScaling_, profile.resampledPanelScaling(), KXSessionProperty::receiverPanelScaling);
}

void KXLinkFacet::refreshReceiverPanelText(const std::optional<KXMonitorDisplayProfile>& profile) {
  publish(receiverPanelText_,
          profile ? KXDisplaySenderL10n::receiverSummary(*profile, language_)
                  : storeText("sender.waiting_receiver_profile"),
          KXSessionProperty::receiverPanelText);
}
