#include "sender/connection/link_facet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/clock.h"
#include "tests/support/temp_folder.h"

namespace {

// Records what the link announces; `onAnnounce` looks at the link at the moment of the announcement.
class RecordingHost final : public KXLinkFacetHost {
 public:
  void announce(KXSessionProperty property) override {
    announced.push_back(property);
    if (onAnnounce) onAnnounce(property);
  }
  void linkDialing() override {}
  void linkAuthenticated() override {}
  void deliverReceivedPacket(KXMonitorPacketType, std::span<const std::uint8_t>) override {}
  void receiverShowsOwnDesktop() override {}
  void linkEnded(std::optional<KXDisplaySenderStatusState>) override {}
  void systemWoke() override {}
  void screensChanged() override {}
  void linkSentPacket(KXMonitorPacketType, std::size_t) override {}
  void linkReceivedPacket(KXMonitorPacketType, std::size_t) override {}

  std::vector<KXSessionProperty> announced;
  std::function<void(KXSessionProperty)> onAnnounce;
};

class LinkFacetTest : public ::testing::Test {
 protected:
  LinkFacetTest()
      : defaults("link-facet-test", folder.path()),
        identities(folder.path() / "identity"),
        link(host,
             KXLinkFacet::Environment{&scheduler, [] { return 0.0; }, &defaults, &identities, &receivers, 54321,
                                      {}, {}, {}, {}, [] { return false; }, {}},
             KXDisplaySenderLanguage::english) {}

  // A profile whose panel is resampled, that offers the receiver's own desktop and both HEVC decoders.
  static KXMonitorDisplayProfile scaledProfile() {
    KXMonitorDisplayProfile profile;
    profile.receiverName = "iMac";
    profile.panelWidth = 5120;
    profile.panelHeight = 2880;
    profile.backingWidth = 3200;
    profile.backingHeight = 1800;
    profile.logicalWidth = 1600;
    profile.logicalHeight = 900;
    profile.supportsOwnDesktop = true;
    profile.supportsHEVCDecode = true;
    profile.supportsHEVCSoftwareDecode = true;
    return profile;
  }

  qvtest::TempFolder folder;
  qv::defaults::Domain defaults;
  KZSecureIdentityStore identities;
  qv::dispatch::VirtualScheduler scheduler;
  KXMemorySessionHost receivers;
  RecordingHost host;
  KXLinkFacet link;
};

using Property = KXSessionProperty;

TEST_F(LinkFacetTest, PublishedWritesAreStoredBeforeEachAnnouncement) {
  struct Case {
    const char* name;
    std::function<void(KXLinkFacet&)> write;
    std::vector<Property> announced;
    // Whether the link already reads the new values when the first announcement goes out.
    std::function<bool(const KXLinkFacet&)> stored;
  };
  const KXMonitorDisplayProfile profile = scaledProfile();
  const std::vector<Case> cases = {
      {"language", [](KXLinkFacet& l) { l.setLanguage(KXDisplaySenderLanguage::german); }, {Property::language},
       [](const KXLinkFacet& l) { return l.language() == KXDisplaySenderLanguage::german; }},
      {"transport", [](KXLinkFacet& l) { l.setTransportKind(KXTransportKind::networkLink); },
       {Property::transportKind},
       [](const KXLinkFacet& l) { return l.transportKind() == KXTransportKind::networkLink; }},
      {"local address", [](KXLinkFacet& l) { l.setLocalInterfaceIP("169.254.1.1"); }, {Property::localInterfaceIP},
       [](const KXLinkFacet& l) { return l.localInterfaceIP() == "169.254.1.1"; }},
      {"receiver identity", [](KXLinkFacet& l) { l.setSelectedReceiverID("receiver|iMac"); },
       {Property::selectedReceiverID},
       [](const KXLinkFacet& l) { return l.selectedReceiverID() == "receiver|iMac"; }},
      {"receiver address", [](KXLinkFacet& l) { l.setReceiverIP("169.254.1.2"); }, {Property::receiverIP},
       [](const KXLinkFacet& l) { return l.receiverIP() == "169.254.1.2"; }},
      {"pairing PIN", [](KXLinkFacet& l) { l.setPairingPIN("123456"); }, {Property::pairingPIN},
       [](const KXLinkFacet& l) { return l.pairingPIN() == "123456"; }},
      {"status from the sharing menu",
       [](KXLinkFacet& l) {
         l.setStatus(KXDisplaySenderStatusState::plain(KXDisplaySenderStatusState::Case::stoppedFromSharingMenu));
       },
       {Property::statusText, Property::stoppedFromSharingMenu},
       [](const KXLinkFacet& l) {
         return l.statusState().kind() == KXDisplaySenderStatusState::Case::stoppedFromSharingMenu &&
                l.statusText() == l.statusState().text(l.language());
       }},
      // Follows the sharing-menu stop, which it ends.
      {"dialing status", [](KXLinkFacet& l) { l.setStatus(KXDisplaySenderStatusState::connecting("iMac")); },
       {Property::statusText, Property::stoppedFromSharingMenu, Property::isDialing},
       [](const KXLinkFacet& l) { return l.statusText() == l.statusState().text(l.language()); }},
      {"receiver panel", [&](KXLinkFacet& l) { l.adoptReceiverPanel(profile); },
       {Property::receiverPanelScaling, Property::receiverPanelPixels},
       [](const KXLinkFacet& l) { return l.receiverPanelScaling().has_value(); }},
      {"receiver view", [&](KXLinkFacet& l) { l.adoptReceiverView(profile); },
       {Property::receiverSupportsOwnDesktop, Property::imacShowsOwnDesktop, Property::imacOwnDesktopPromptReason,
        Property::receiverPanelText},
       [](const KXLinkFacet& l) { return l.receiverSupportsOwnDesktop(); }},
      {"panel forgotten", [](KXLinkFacet& l) { l.forgetReceiverPanel(true); },
       {Property::receiverPanelScaling, Property::receiverPanelPixels},
       [](const KXLinkFacet& l) { return !l.receiverPanelScaling() && l.lastTeardownEndedEstablishedSession(); }},
      {"view forgotten", [](KXLinkFacet& l) { l.forgetReceiverView(); },
       {Property::receiverSupportsOwnDesktop, Property::imacShowsOwnDesktop, Property::imacOwnDesktopPromptReason},
       [](const KXLinkFacet& l) { return !l.receiverSupportsOwnDesktop(); }},
  };
  // In order: each case starts from the state the one before it left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.announced.clear();
    std::optional<bool> storedAtFirstAnnouncement;
    host.onAnnounce = [&](Property) {
      if (!storedAtFirstAnnouncement) storedAtFirstAnnouncement = c.stored(link);
    };
    c.write(link);
    EXPECT_EQ(host.announced, c.announced);
    EXPECT_EQ(storedAtFirstAnnouncement, true);
  }
}

TEST_F(LinkFacetTest, ReceiverPanelCarriesTheProfilesSizeAndDecoders) {
  link.adoptReceiverPanel(scaledProfile());
  link.adoptReceiverView(scaledProfile());
  EXPECT_EQ(link.receiverPanelPixels(), (KXStreamDimensions{5120, 2880}));
  EXPECT_EQ(link.receiverSupportsHEVCDecodeHint(), true);
  EXPECT_EQ(link.receiverSupportsHEVCSoftwareDecodeHint(), true);
  EXPECT_NE(link.receiverPanelText(), link.storeText("sender.waiting_receiver_profile"));

  link.forgetReceiverPanel(false);
  link.refreshReceiverPanelText(std::nullopt);
  EXPECT_EQ(link.receiverPanelPixels(), std::nullopt);
  EXPECT_EQ(link.receiverPanelText(), link.storeText("sender.waiting_receiver_profile"));
}

// What was learned of one receiver does not carry over to another, and stays while the receiver does.
TEST_F(LinkFacetTest, ANewReceiverForgetsTheOldReceiversHintsAndSharingMenuStop) {
  struct Case {
    const char* name;
    std::function<void(KXLinkFacet&)> rebind;
    bool forgets;
  };
  const std::vector<Case> cases = {
      {"same address", [](KXLinkFacet& l) { l.setReceiverIP("169.254.1.2"); }, false},
      {"same identity", [](KXLinkFacet& l) { l.setSelectedReceiverID("receiver|iMac"); }, false},
      {"new address", [](KXLinkFacet& l) { l.setReceiverIP("169.254.1.3"); }, true},
      {"new identity", [](KXLinkFacet& l) { l.setSelectedReceiverID("receiver|Other"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link.setReceiverIP("169.254.1.2");
    link.setSelectedReceiverID("receiver|iMac");
    link.setReceiverHEVCHints(true, false);
    link.setStatus(KXDisplaySenderStatusState::plain(KXDisplaySenderStatusState::Case::stoppedFromSharingMenu));
    c.rebind(link);
    EXPECT_EQ(link.receiverSupportsHEVCDecodeHint(), c.forgets ? std::nullopt : std::optional(true));
    EXPECT_EQ(link.receiverSupportsHEVCSoftwareDecodeHint(), c.forgets ? std::nullopt : std::optional(false));
    EXPECT_EQ(link.stoppedFromSharingMenu(), !c.forgets);
  }
}

}  // namespace
