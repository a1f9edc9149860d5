#include <cmath>
#include <string>

#include "sender/display/extended_arrangement_entry.h"
#include "sender/display/separate_extended_display.h"
#include "sender/session/display_sender_session.h"
#include "sender/service/types/extended_arrangement_migration.h"
#include "sender/texts/localization_store.h"
#include "sender/texts/plain_text.h"

namespace {

using qv::display::DisplayInfo;

// The first piece of a "<service>|<address>" reference, empty pieces dropped.
std::string firstReferencePiece(std::string_view reference) {
  while (!reference.empty()) {
    const auto bar = reference.find('|');
    const std::string_view piece = reference.substr(0, bar);
    if (!piece.empty()) return std::string(piece);
    if (bar == std::string_view::npos) break;
    reference.remove_prefix(bar + 1);
  }
  return {};
}

std::string panelSize(const KXMonitorDisplayProfile& profile) {
  return std::to_string(profile.panelWidth) + "x" + std::to_string(profile.panelHeight);
}

}  // namespace

std::optional<KXDiscoveredReceiver> KXDisplaySenderSession::matchingDiscoveredReceiver() const {
  for (const KXDiscoveredReceiver& receiver : environment_.host->discoveredReceivers()) {
    if (receiver.matchesPersistedIdentity(selectedReceiverID()) || receiver.preferredIP == receiverIP() ||
        receiver.thunderboltIP == receiverIP() || receiver.networkIP == receiverIP())
      return receiver;
  }
  return std::nullopt;
}

std::string KXDisplaySenderSession::receiverIdentityDiscriminator(const KXMonitorDisplayProfile& profile) const {
  if (const std::optional<KXDiscoveredReceiver> receiver = matchingDiscoveredReceiver())
    return receiver->stableIdentity();
  const std::string_view reference = kxTrimmedText(selectedReceiverID());
  if (!reference.empty()) {
    if (reference.starts_with("receiver:") || reference.starts_with("service:")) return std::string(reference);
    if (const std::string piece = firstReferencePiece(reference); !piece.empty()) return "service:" + piece;
  }
  if (const std::optional<std::string> host = shortHostName()) {
    if (const std::string_view name = kxTrimmedText(*host); !name.empty()) return "host:" + std::string(name);
  }
  if (const std::string_view name = kxTrimmedText(profile.receiverName); !name.empty())
    return "receiver:" + std::string(name);
  return "address:" + std::string(kxTrimmedText(receiverIP()));
}

std::string KXDisplaySenderSession::extendedDisplayIdentityKey(const KXMonitorDisplayProfile& profile) const {
  return receiverIdentityDiscriminator(profile) + "|" + panelSize(profile);
}

std::string KXDisplaySenderSession::extendedArrangementDefaultsKey(const KXMonitorDisplayProfile& profile) const {
  return KXExtendedArrangementMigration::key(std::string(KXExtendedArrangementEntry::kKeyPrefix),
                                             receiverIdentityDiscriminator(profile), profile.panelWidth,
                                             profile.panelHeight);
}

std::optional<KXSavedExtendedDisplayArrangement> KXDisplaySenderSession::loadSavedExtendedDisplayArrangement(
    const KXMonitorDisplayProfile& profile) {
  std::vector<std::string> legacy;
  if (const std::optional<KXDiscoveredReceiver> receiver = matchingDiscoveredReceiver())
    legacy.push_back("service:" + receiver->serviceName);
  if (selectedReceiverID().find('|') != std::string::npos) {
    const std::string& reference = selectedReceiverID();
    legacy.push_back("service:" + reference.substr(0, reference.find('|')));
  }
  const std::optional<qv::defaults::Dictionary> entry = KXExtendedArrangementMigration::load(
      *environment_.defaults, std::string(KXExtendedArrangementEntry::kKeyPrefix),
      receiverIdentityDiscriminator(profile), legacy, profile.panelWidth, profile.panelHeight);
  if (!entry) return std::nullopt;
  return KXExtendedArrangementEntry::read(*entry);
}

void KXDisplaySenderSession::persistExtendedDisplayArrangementIfNeeded() {
  qv::display::DisplayServer* server = displayServices_->displayServer();
  const std::uint32_t virtualID = displayServices_->virtualDisplayID();
  if (!server || capture_.captureSource != KXDisplayCaptureSource::extendedDesktop || !capture_.activeProfile ||
      virtualID == 0)
    return;
  const std::optional<KXSeparateExtendedDisplay> separate = kxSeparateExtendedDisplay(*server, virtualID);
  if (!separate) return;
  const KZRect& bounds = separate->bounds;
  const KZRect& mainBounds = separate->mainBounds;

  using KZDisplayArrangementMath::roundedCoordinate;
  const std::int32_t dx = roundedCoordinate(bounds.x - mainBounds.x);
  const std::int32_t dy = roundedCoordinate(bounds.y - mainBounds.y);
  setExtendedDisplayPlacement(KZDisplayArrangementMath::inferredPlacement(bounds, mainBounds));
  setExtendedDisplayOffset(KZDisplayOffset{double(dx), double(dy)});
  environment_.defaults->set(
      extendedArrangementDefaultsKey(*capture_.activeProfile),
      KXExtendedArrangementEntry::make(dx, dy, roundedCoordinate(bounds.x), roundedCoordinate(bounds.y)));
}

// Only keys naming the receiver as a whole go: clearing "A" leaves "AB" and "A-2" alone.
void KXDisplaySenderSession::clearSavedExtendedDisplayArrangementForCurrentReceiver() {
  qv::defaults::Domain& defaults = *environment_.defaults;
  if (capture_.activeProfile) defaults.remove(extendedArrangementDefaultsKey(*capture_.activeProfile));
  const std::string id =
      KXExtendedArrangementMigration::sanitized(std::string(kxTrimmedText(selectedReceiverID())));
  const std::string address(kxTrimmedText(receiverIP()));
  const std::string name = !id.empty() ? id : KXExtendedArrangementMigration::sanitized(address);
  if (name.empty()) return;
  for (const std::string& key : defaults.keys(std::string(KXExtendedArrangementEntry::kKeyPrefix) + ".")) {
    if (KXExtendedArrangementEntry::keyNamesReceiver(key, name)) defaults.remove(key);
  }
}

std::string KXDisplaySenderSession::describeDisplayState(std::uint32_t displayID) const {
  qv::display::DisplayServer* server = displayServices_->displayServer();
  const auto mirrorOf = [server](std::uint32_t id) -> std::uint32_t {
    const std::optional<DisplayInfo> display = server ? server->display(id) : std::nullopt;
    return display ? display->mirrorOf : 0;
  };
  const auto inMirrorSet = [server](std::uint32_t id) { return server && id != 0 && server->isInMirrorSet(id); };
  const std::uint32_t mainID = displayServices_->mainDisplayID();
  const std::string identity = displayServices_->virtualDisplayIdentityDescription();
  const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
  return KXLocalizationStore::shared().string(
      "sender.display_state.summary", language(),
      {{"identity", identity.empty() ? "identity=n/a" : identity},
       {"virtual", std::to_string(displayID)},
       {"virtualMirror", flag(inMirrorSet(displayID))},
       {"virtualMirrors", std::to_string(mirrorOf(displayID))},
       {"main", std::to_string(mainID)},
       {"mainMirror", flag(inMirrorSet(mainID))},
       {"mainMirrors", std::to_string(mirrorOf(mainID))}});
}

void KXDisplaySenderSession::refreshDisplayStateText(std::uint32_t displayID) {
  publish(display_.displayStateText, describeDisplayState(displayID), &KXDisplaySenderSession::displayStateTextChanged);
}
