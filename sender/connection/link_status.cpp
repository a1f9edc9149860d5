#include "sender/connection/link_facet.h"
#include "sender/texts/localization_store.h"
#include "sender/texts/plain_text.h"

std::string KXLinkFacet::storeText(const char* key) const {
  return KXLocalizationStore::shared().string(key, language_);
}

void KXLinkFacet::setStatus(const Status& state) {
  statusState_ = state;
  publish(statusText_, state.text(language_), KXSessionProperty::statusText);
  const bool fromSharingMenu = state.kind() == Status::Case::stoppedFromSharingMenu;
  if (fromSharingMenu != stoppedFromSharingMenu_) {
    publish(stoppedFromSharingMenu_, fromSharingMenu, KXSessionProperty::stoppedFromSharingMenu);
  }
  const bool dialing = state.kind() == Status::Case::connecting;
  if (dialing != isDialing_) publish(isDialing_, dialing, KXSessionProperty::isDialing);
}

void KXLinkFacet::refreshStatusText() {
  publish(statusText_, statusState_.text(language_), KXSessionProperty::statusText);
}

std::string KXLinkFacet::receiverSubtitle() const {
  std::string subtitle;
  const std::string_view address = kxTrimmedText(receiverIP_);
  if (!address.empty()) subtitle = storeText("sender.label.receiver_ip") + " " + std::string(address);
  if (!receiverPanelText_.empty()) {
    if (!subtitle.empty()) subtitle += "\n";
    subtitle += receiverPanelText_;
  }
  return subtitle;
}

std::optional<std::string> KXLinkFacet::shortHostName() const {
  for (const KXDiscoveredReceiver& receiver : environment_.host->discoveredReceivers()) {
    if (receiver.matchesPersistedIdentity(selectedReceiverID_) || receiver.preferredIP == receiverIP_ ||
        receiver.thunderboltIP == receiverIP_ || receiver.networkIP == receiverIP_) {
      return receiver.shortHostName();
    }
  }
  return std::nullopt;
}

std::string KXLinkFacet::receiverDisplayName() const {
  if (std::optional<std::string> name = shortHostName()) return *name;
  return std::string(kxTrimmedText(receiverIP_));
}

bool KXLinkFacet::isBoundOverDirectCable() const {
  const std::string_view local = kxTrimmedText(localInterfaceIP_);
  const std::string_view receiver = kxTrimmedText(receiverIP_);
  if (local.empty() || receiver.empty()) return false;
  if (transportKind_ == KXTransportKind::thunderboltBridge) return true;
  return local.starts_with("169.254.") && receiver.starts_with("169.254.");
}
