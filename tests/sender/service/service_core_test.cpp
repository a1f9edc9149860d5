// The service object: settings, PIN, summaries, the coalesced refresh, the session list and the quit.
#include <gtest/gtest.h>

#include "sender/service/pairing_pin.h"
#include "sender/texts/display_sender_l10n.h"
#include "sender/texts/localization_store.h"
#include "tests/sender/service/service_fixture.h"

namespace service_test {
namespace {

using namespace std::chrono_literals;

TEST_F(ServiceFixture, FirstLaunchTakesTheDefaultsAndTheSystemLanguage) {
  languages_ = {"xx-YY", "de-CH"};
  KXDisplaySenderService& service = makeService();
  KXServiceSettings expected;
  expected.language = KXDisplaySenderLanguage::german;
  EXPECT_EQ(service.settings(), expected);
  EXPECT_EQ(service.sessions().size(), 1u);
}

TEST(ServiceSettings, StoredValuesAreReadAsTheTableSays) {
  struct Case {
    const char* key;
    qv::defaults::Value stored;
    bool KXServiceSettings::*field;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"qm.kxdisplaysender.audioEnabled", "no", &KXServiceSettings::audioEnabled, true},
      {"qm.kxdisplaysender.showsMenuBarIcon", 0, &KXServiceSettings::showsMenuBarIcon, true},
      {"qm.kxdisplaysender.preventDisplaySleep", "NO", &KXServiceSettings::preventDisplaySleep, false},
      {"qm.kxdisplaysender.autoRestartOnWake", 0, &KXServiceSettings::autoRestartOnWake, false},
      {"qm.kxdisplaysender.allowReceiverConnectTrigger", "0", &KXServiceSettings::allowReceiverConnectTrigger, false},
      {"qm.kxdisplaysender.largeCursor", "yes", &KXServiceSettings::largeCursor, false},
      {"quorvastine.brightnessKeys.enabled", "false", &KXServiceSettings::brightnessKeysAdjustIMac, true},
  };
  char pattern[] = "/tmp/qv-settings-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  for (const Case& c : cases) {
    qv::defaults::Domain defaults("settings", folder);
    defaults.set(c.key, c.stored);
    EXPECT_EQ(KXServiceSettings::load(defaults, {}).*(c.field), c.expected) << c.key;
    defaults.remove(c.key);
  }
  qv::defaults::Domain defaults("settings", folder);
  defaults.set("qm.kxdisplaysender.language", "klingon");
  EXPECT_EQ(KXServiceSettings::load(defaults, {"fr-FR"}).language, KXDisplaySenderLanguage::french);
  defaults.set("qm.kxdisplaysender.language", "korean");
  EXPECT_EQ(KXServiceSettings::load(defaults, {"fr-FR"}).language, KXDisplaySenderLanguage::korean);
  std::filesystem::remove_all(folder);
}

TEST(PairingPIN, IsSixDigitsAndFormatsThreeAndThree) {
  const std::string pin = kxDrawPairingPIN();
  ASSERT_EQ(pin.size(), 6u);
  EXPECT_EQ(pin.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(kxFormatPairingPIN("012345"), "012 345");
  EXPECT_EQ(kxFormatPairingPIN("12345"), "12345");
  EXPECT_EQ(kxFormatPairingPIN("1234567"), "1234567");
}

TEST_F(ServiceFixture, SummariesAndIconFollowTheSessions) {
  KXDisplaySenderService& service = makeService();
  EXPECT_EQ(service.formattedLocalPairingPIN(), "012 345");
  EXPECT_EQ(service.summaryStatusText(), KXLocalizationStore::shared().string("sender.status.ready", service.language()));
  EXPECT_EQ(service.menuBarIconState(), KZMenuBarIconState::idle);
  KXDisplaySenderSession stranger(KXDisplaySenderLanguage::english, false, true, true, true, false, environment());
  EXPECT_EQ(service.sessionTitle(stranger), KXDisplaySenderL10n::sessionTitle(service.language(), 0));
  EXPECT_EQ(service.sessionTitle(*service.sessions()[0]), KXDisplaySenderL10n::sessionTitle(service.language(), 1));
}

TEST_F(ServiceFixture, TenRefreshRequestsInOnePassUpdateOnce) {
  KXDisplaySenderService& service = makeService();
  runPass();
  const int before = brightness_.updates;
  for (int i = 0; i < 10; ++i) service.scheduleBrightnessKeysUpdate();
  runPass();
  EXPECT_EQ(brightness_.updates, before + 1);
  ASSERT_TRUE(brightness_.provider);
  EXPECT_EQ(brightness_.provider().size(), 1u);
}

TEST_F(ServiceFixture, SessionChangesSaveOncePerPass) {
  KXDisplaySenderService& service = makeService();
  runPass();
  KXDisplaySenderSession& session = *service.sessions()[0];
  session.setVolume(0.25);
  session.setBrightness(0.75);
  session.setReceiverIP("192.168.1.9");
  runPass();
  const auto saved = decodePersistedSessions(*defaults_->data(KXPersistedSession::kDefaultsKey));
  ASSERT_EQ(saved.records.size(), 1u);
  EXPECT_EQ(saved.records[0].volume, 0.25);
  EXPECT_EQ(saved.records[0].receiverIP, "192.168.1.9");
}

TEST_F(ServiceFixture, TheLastSessionStays) {
  KXDisplaySenderService& service = makeService();
  service.removeSession(*service.sessions()[0]);
  EXPECT_EQ(service.sessions().size(), 1u);
  KXDisplaySenderSession& second = service.addSession();
  service.removeSession(second);
  EXPECT_EQ(service.sessions().size(), 1u);
}

TEST_F(ServiceFixture, AddSessionCopiesTheSevenFieldsOfTheLast) {
  KXDisplaySenderService& service = makeService();
  KXDisplaySenderSession& first = *service.sessions()[0];
  first.setCapturePreset(KXDisplayCapturePreset::retina4k60);
  first.setCaptureSource(KXDisplayCaptureSource::desktopMirror);
  first.setMatchRenderToStream(false);
  first.setDisplaySettingsAreDefaults(true);
  first.setTransportKind(KXTransportKind::networkLink);
  first.setAudioEnabled(false);
  first.setInputGestureMode(KXInputGestureMode::relayToSlave);
  first.setReceiverIP("192.168.1.9");
  first.setSelectedReceiverID("receiver:ABC");
  first.setBrightness(0.3);
  first.setVolume(0.9);
  first.setCodecPreference(KXDisplayCodecPreference::hevc);

  KXDisplaySenderSession& added = service.addSession();
  EXPECT_EQ(added.capturePreset(), KXDisplayCapturePreset::retina4k60);
  EXPECT_EQ(added.captureSource(), KXDisplayCaptureSource::desktopMirror);
  EXPECT_FALSE(added.matchRenderToStream());
  EXPECT_TRUE(added.displaySettingsAreDefaults());
  EXPECT_EQ(added.transportKind(), KXTransportKind::networkLink);
  EXPECT_FALSE(added.audioEnabled());
  EXPECT_EQ(added.inputGestureMode(), KXInputGestureMode::relayToSlave);
  EXPECT_EQ(added.selectedReceiverID(), "");
  EXPECT_EQ(added.brightness(), 1.0);
  EXPECT_EQ(added.volume(), 0.5);
  EXPECT_EQ(added.codecPreference(), KXDisplayCodecPreference::automatic);
}

// What the stop-all saves of each arrangement is covered with the arrangement store's session tests.
TEST_F(ServiceFixture, StopAllStopsEverySessionAndCompletesOnce) {
  KXDisplaySenderService& service = makeService();
  service.addSession();
  service.addSession();
  int completions = 0;
  service.stopAll("sender_user_stop", [&] { ++completions; });
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(suspends_, 1);
}

// The first session connected, the second idle.
class ConnectedService : public ConnectedServiceFixture {};

TEST_F(ConnectedService, TwoQuitsStopOnceAndTerminateOnce) {
  KXDisplaySenderService& service = makeConnectedService(1);
  service.quitAfterUserRequest();
  service.quitAfterUserRequest();
  EXPECT_TRUE(session_test::waitUntil([&] { return terminations_ == 1; }));
  scheduler_.advance(3s);
  EXPECT_EQ(suspends_, 1);
  EXPECT_EQ(terminations_, 1);
  // Everything the sender wrote has been read once the receiver sees its end of the connection.
  ASSERT_TRUE(session_test::waitUntil([&] { return receiver_.senderClosed(); }));
  EXPECT_EQ(teardowns(), 1);
}

TEST_F(ConnectedService, ALanguageChangeIsSentSealedToConnectedSessionsOnly) {
  KXDisplaySenderService& service = makeConnectedService(1);
  const std::size_t before = receiver_.received().size();
  service.setLanguage(KXDisplaySenderLanguage::german);
  ASSERT_TRUE(session_test::waitUntil([&] { return receiver_.received().size() > before; }));
  std::vector<std::string> updates;
  for (const auto& frame : receiver_.received())
    if (frame.type == 0x13) updates.emplace_back(frame.payload.begin(), frame.payload.end());
  EXPECT_EQ(updates, (std::vector<std::string>{R"({"uiLanguage":"de"})"}));
  EXPECT_EQ(receiver_.acceptedConnections(), 1);
  EXPECT_EQ(service.sessions()[0]->language(), KXDisplaySenderLanguage::german);
  EXPECT_EQ(service.sessions()[1]->language(), KXDisplaySenderLanguage::german);
}

}  // namespace
}  // namespace service_test
