// The per-receiver arrangement store and the arrangement operations of a session whose display facet
// runs on the in-memory display server, and the receiver view request.
#include <QSignalSpy>

#include "sender/texts/localization_store.h"
#include "tests/sender/display/display_session_fixture.h"

namespace {

using namespace session_test;
using namespace display_session_test;
using namespace qv::display;
using Status = KXDisplaySenderStatusState;

constexpr std::uint8_t kDisplayProfile = 0x11;
constexpr std::uint8_t kReceiverView = 0x3D;
const std::string kPrefix = "com.quorvastine.sender.extended-arrangement.";

std::string profileJSON(bool ownDesktop = false) {
  return std::string("{\"receiverName\":\"Studio\",\"panelWidth\":5120,\"panelHeight\":2880,\"modeWidth\":2560,"
                     "\"modeHeight\":1440,\"refreshRate\":60,\"hiDPI\":true,\"captureWidth\":5120,"
                     "\"captureHeight\":2880") +
         (ownDesktop ? ",\"supportsOwnDesktop\":true}" : "}");
}

KXMonitorDisplayProfile profile(std::string name, std::int64_t width, std::int64_t height) {
  KXMonitorDisplayProfile p;
  p.receiverName = std::move(name);
  p.panelWidth = width;
  p.panelHeight = height;
  return p;
}

KXDiscoveredReceiver discovered(std::string service, std::string id, std::string ip) {
  KXDiscoveredReceiver receiver;
  receiver.serviceName = std::move(service);
  receiver.receiverID = std::move(id);
  receiver.preferredIP = std::move(ip);
  return receiver;
}

class SessionArrangementTest : public DisplaySessionFixture {
 protected:
  // Connected (again), the profile taken, capture started and the recovery's first attempt done.
  DisplayInfo stream(const std::string& json = profileJSON()) {
    // A status left from an earlier connection must not count as this one's.
    session_->setStatus(Status::plain(Status::Case::stopped));
    const int accepted = receiver_.acceptedConnections();
    session_->connect(true);
    EXPECT_TRUE(waitUntil([&] {
      return receiver_.acceptedConnections() > accepted && receiver_.established() && receiver_.received().size() >= 4;
    }));
    capture().startResults = {true};
    QSignalSpy taken(session_.get(), &KXDisplaySenderSession::packetReceived);
    receiver_.sendSealed(kDisplayProfile, ascii(json));
    EXPECT_TRUE(waitUntil([&] { return taken.count() > 0; }));
    EXPECT_TRUE(waitUntil([&] { return session_->statusState().kind() == Status::Case::captureStartedWaitingFirstFrame; }));
    // The recovery, posted before that status, starts its wait; its first attempt (after 0.25 s, 0.5 s for
    // a mirror) then runs in virtual time.
    settle(20ms);
    advance(500ms, 250ms);
    return *virtualDisplay();
  }

  // Stops and lets the stop finish: the receiver sees the close and the display goes on the next turn.
  void stopSession(bool persist) {
    session_->stop(persist, KXDisplaySenderSession::kReasonUserStop);
    advance(100ms, 100ms);
    EXPECT_TRUE(waitUntil([&] { return receiver_.senderClosed() && !virtualDisplay(); }));
  }

  // The receiver is named after its profile: no stored reference, no discovered receiver.
  std::string storedKey() const { return kPrefix + "receiver-Studio.5120x2880"; }
};

TEST_F(SessionArrangementTest, DiscriminatorFollowsTheFirstRuleThatApplies) {
  struct Case {
    const char* what;
    std::string selected;
    std::string ip;
    std::vector<KXDiscoveredReceiver> receivers;
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"discovered by address", "", "10.0.0.9", {discovered("Desk", "", "10.0.0.8"), discovered("Studio", "ABC", "10.0.0.9")},
       "Panel", "receiver:ABC"},
      {"discovered without an ID", "Desk|10.0.0.8", "", {discovered("Desk", "", "10.0.0.8")}, "", "service:Desk"},
      {"stored stable identity", " receiver:XYZ \n", "10.0.0.9", {}, "Panel", "receiver:XYZ"},
      {"stored service reference", "Office iMac|10.0.0.7", "10.0.0.9", {}, "Panel", "service:Office iMac"},
      {"empty pieces dropped", "||Den", "", {}, "", "service:Den"},
      {"profile name", "  ", "10.0.0.9", {}, " Panel ", "receiver:Panel"},
      {"address", "", " 10.0.0.9 ", {}, "", "address:10.0.0.9"},
      {"nothing at all", "", "", {}, "", "address:"},
  };
  for (const Case& c : cases) {
    session_->setSelectedReceiverID(c.selected);
    session_->setReceiverIP(c.ip);
    host_.setDiscoveredReceivers(c.receivers);
    EXPECT_EQ(session_->receiverIdentityDiscriminator(profile(c.name, 5120, 2880)), c.expected) << c.what;
  }
}

TEST_F(SessionArrangementTest, KeysSanitizeTheDiscriminatorAndCarryThePanelSize) {
  session_->setSelectedReceiverID("service:Bob's  iMac: 2");
  EXPECT_EQ(session_->extendedArrangementDefaultsKey(profile("", 5120, 2880)),
            kPrefix + "service-Bob-s-iMac-2.5120x2880");
  EXPECT_EQ(session_->extendedArrangementDefaultsKey(profile("", 4480, 2520)),
            kPrefix + "service-Bob-s-iMac-2.4480x2520");
  EXPECT_EQ(session_->extendedDisplayIdentityKey(profile("", 4480, 2520)), "service:Bob's  iMac: 2|4480x2520");
}

TEST_F(SessionArrangementTest, LegacyEntryIsTakenOverUnderTheCurrentKeyAndKeptWhereItWas) {
  session_->setSelectedReceiverID("Studio|10.0.0.9");
  session_->setReceiverIP("10.0.0.9");
  host_.setDiscoveredReceivers({discovered("Studio", "ABC", "10.0.0.9")});
  const std::string legacy = kPrefix + "service-Studio.5120x2880";
  defaults_->set(legacy, qv::defaults::Dictionary{{"x", 3000}, {"y", -100}});

  const auto saved = session_->loadSavedExtendedDisplayArrangement(profile("", 5120, 2880));
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->isOffset);
  EXPECT_EQ(saved->x, 3000);
  EXPECT_EQ(saved->y, -100);
  EXPECT_TRUE(defaults_->contains(kPrefix + "receiver-ABC.5120x2880"));
  EXPECT_TRUE(defaults_->contains(legacy));
  EXPECT_FALSE(session_->loadSavedExtendedDisplayArrangement(profile("", 2560, 1440)));

  const qv::defaults::Dictionary undecodable = {{"dx", "1"}, {"dy", 2}};
  defaults_->set(kPrefix + "receiver-ABC.5120x2880", undecodable);
  EXPECT_FALSE(session_->loadSavedExtendedDisplayArrangement(profile("", 5120, 2880)));
  EXPECT_EQ(defaults_->dictionary(kPrefix + "receiver-ABC.5120x2880"), undecodable);
}

TEST_F(SessionArrangementTest, ClearingOneReceiverLeavesReceiversWithSimilarNames) {
  const qv::defaults::Dictionary entry = {{"dx", 1}, {"dy", 2}};
  const std::vector<std::string> gone = {kPrefix + "service-A.5120x2880", kPrefix + "receiver-A.2560x1440"};
  const std::vector<std::string> kept = {kPrefix + "service-AB.5120x2880", kPrefix + "service-A-2.5120x2880",
                                         kPrefix + "address-127.0.0.1.5120x2880", "unrelated.A"};
  for (const auto& key : gone) defaults_->set(key, entry);
  for (const auto& key : kept) defaults_->set(key, entry);
  session_->setSelectedReceiverID("A");
  session_->clearSavedExtendedDisplayArrangementForCurrentReceiver();
  for (const auto& key : gone) EXPECT_FALSE(defaults_->contains(key)) << key;
  for (const auto& key : kept) EXPECT_TRUE(defaults_->contains(key)) << key;

  // Without a stored reference the address names the receiver.
  session_->setSelectedReceiverID("");
  session_->clearSavedExtendedDisplayArrangementForCurrentReceiver();
  EXPECT_FALSE(defaults_->contains(kPrefix + "address-127.0.0.1.5120x2880"));
  EXPECT_TRUE(defaults_->contains(kPrefix + "service-AB.5120x2880"));
}

TEST_F(SessionArrangementTest, WithoutALiveDisplayADropIsKeptForTheNextConnection) {
  defaults_->set(kPrefix + "address-127.0.0.1.5120x2880", qv::defaults::Dictionary{{"dx", 1920}, {"dy", 0}});
  session_->applyExtendedDisplayWorldOrigin({-400.4, 1080}, {1280, 720});
  EXPECT_EQ(session_->extendedDisplayOffset(), (KZDisplayOffset{-400, 1080}));
  EXPECT_EQ(session_->extendedDisplayPlacement(), KZDisplayRelativePlacement::bottom);
  EXPECT_FALSE(defaults_->contains(kPrefix + "address-127.0.0.1.5120x2880"));
  EXPECT_TRUE(server_.displays().size() == 1);
}

TEST_F(SessionArrangementTest, MovingTheLiveDisplayStoresItAndTheNextConnectionPutsItBack) {
  const DisplayInfo placed = stream();
  EXPECT_EQ(placed.bounds.origin, (Point{1920, 0}));
  EXPECT_EQ(session_->liveExtendedVirtualDisplayID(), placed.id);

  session_->applyExtendedDisplayWorldOrigin({-300.5, 1080}, {2560, 1440});
  // The root holds nothing left of the main display, so the move is refused and nothing changes.
  EXPECT_EQ(virtualDisplay()->bounds.origin, (Point{1920, 0}));
  EXPECT_FALSE(defaults_->contains(storedKey()));

  session_->applyExtendedDisplayWorldOrigin({200.4, 1080}, {2560, 1440});
  EXPECT_EQ(virtualDisplay()->bounds.origin, (Point{200, 1080}));
  EXPECT_EQ(defaults_->dictionary(storedKey()),
            (qv::defaults::Dictionary{{"dx", 200}, {"dy", 1080}, {"x", 200}, {"y", 1080}}));
  EXPECT_EQ(session_->extendedDisplayPlacement(), KZDisplayRelativePlacement::bottom);
  EXPECT_EQ(session_->extendedDisplayOffset(), (KZDisplayOffset{200, 1080}));
  EXPECT_EQ(session_->displayStateText(),
            KXLocalizationStore::shared().string(
                "sender.display_state.summary", KXDisplaySenderLanguage::english,
                {{"identity", session_->displayServices().virtualDisplayIdentityDescription()},
                 {"virtual", std::to_string(placed.id)}, {"virtualMirror", "false"}, {"virtualMirrors", "0"},
                 {"main", std::to_string(mainID_)}, {"mainMirror", "false"}, {"mainMirrors", "0"}}));

  // The settings forget the offset; the stored arrangement alone brings the display back below.
  stopSession(true);
  session_->setExtendedDisplayOffset(std::nullopt);
  session_->setExtendedDisplayPlacement(KZDisplayRelativePlacement::right);
  EXPECT_EQ(stream().bounds.origin, (Point{200, 1080}));
  stopSession(true);
}

TEST_F(SessionArrangementTest, StopPersistsTheArrangementOnlyWhileExtended) {
  stream();
  stopSession(true);
  EXPECT_EQ(defaults_->dictionary(storedKey()),
            (qv::defaults::Dictionary{{"dx", 1920}, {"dy", 0}, {"x", 1920}, {"y", 0}}));

  defaults_->remove(storedKey());
  session_->setCaptureSource(KXDisplayCaptureSource::desktopMirror);
  stream();
  EXPECT_EQ(session_->liveExtendedVirtualDisplayID(), 0u);
  stopSession(true);
  EXPECT_FALSE(defaults_->contains(storedKey()));
}

TEST_F(SessionArrangementTest, MainDisplaySwitchAndMovesWhileTheVirtualDisplayIsMain) {
  const DisplayInfo placed = stream();
  session_->setMainDisplay(mainID_);  // already main: nothing happens
  session_->setMainDisplay(0);
  EXPECT_EQ(server_.mainDisplayID(), mainID_);

  session_->setMainDisplay(placed.id);
  ASSERT_EQ(server_.mainDisplayID(), placed.id);
  EXPECT_EQ(server_.display(mainID_)->bounds.origin, (Point{-1920, 0}));

  // Dropping the main virtual display at (0, 1080) moves the rest of the desktop up by as much.
  session_->applyExtendedDisplayWorldOrigin({0, 1080}, {2560, 1440});
  EXPECT_EQ(server_.mainDisplayID(), placed.id);
  EXPECT_EQ(server_.display(placed.id)->bounds.origin, (Point{0, 0}));
  EXPECT_EQ(server_.display(mainID_)->bounds.origin, (Point{-1920, -1080}));
  // A main virtual display is not stored.
  stopSession(true);
  EXPECT_FALSE(defaults_->contains(storedKey()));
}

TEST_F(SessionArrangementTest, SyncTakesTheSystemsArrangementUnlessItOverlapsTheMainDisplay) {
  const DisplayInfo placed = stream();
  QSignalSpy placements(session_.get(), &KXDisplaySenderSession::extendedDisplayPlacementChanged);
  session_->syncExtendedDisplayPlacementFromSystem();
  EXPECT_EQ(session_->extendedDisplayOffset(), (KZDisplayOffset{1920, 0}));
  EXPECT_EQ(placements.count(), 0);  // still right: no change announced

  DisplayConfiguration below = server_.beginConfiguration();
  below.configureOrigin(placed.id, {0, 1080});
  ASSERT_EQ(below.commit(), DisplayError::none);
  session_->syncExtendedDisplayPlacementFromSystem();
  EXPECT_EQ(session_->extendedDisplayPlacement(), KZDisplayRelativePlacement::bottom);
  EXPECT_EQ(session_->extendedDisplayOffset(), (KZDisplayOffset{0, 1080}));

  DisplayConfiguration over = server_.beginConfiguration();
  over.configureOrigin(placed.id, {100, 100});
  ASSERT_EQ(over.commit(), DisplayError::none);
  session_->syncExtendedDisplayPlacementFromSystem();
  EXPECT_EQ(session_->extendedDisplayOffset(), (KZDisplayOffset{0, 1080}));
  EXPECT_FALSE(defaults_->contains(storedKey()));
  stopSession(false);
}

TEST_F(SessionArrangementTest, ViewRequestsGoOnlyToAConnectedReceiverThatOffersItsDesktop) {
  EXPECT_FALSE(session_->showIMacOwnDesktop(true));

  stream();
  EXPECT_FALSE(session_->showIMacOwnDesktop(true));
  stopSession(false);

  stream(profileJSON(true));
  const auto sent = [&] {
    std::vector<std::string> views;
    for (const Frame& frame : receiver_.received())
      if (frame.type == kReceiverView) views.emplace_back(frame.payload.begin(), frame.payload.end());
    return views;
  };
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(session_->showIMacOwnDesktop(true));
  EXPECT_TRUE(session_->showIMacOwnDesktop(false));
  ASSERT_TRUE(waitUntil([&] { return sent().size() == 2; }));
  EXPECT_EQ(sent(), (std::vector<std::string>{"{\"view\":\"ownDesktop\"}", "{\"view\":\"sender\"}"}));
  EXPECT_FALSE(session_->imacShowsOwnDesktop());
  stopSession(false);
}

}  // namespace
