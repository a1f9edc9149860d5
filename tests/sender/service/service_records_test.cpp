// Saved sessions and the per-receiver stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "sender/service/types/extended_arrangement_migration.h"
#include "sender/service/receiver_preference_migration.h"
#include "sender/service/receiver_preference_store.h"
#include "tests/sender/service/service_fixture.h"

namespace service_test {
namespace {

const std::string kRequired =
    R"("transportKind":"networkLink","localInterfaceIP":"192.168.1.2","receiverIP":"192.168.1.9",)"
    R"("selectedReceiverID":"","capturePreset":"standard1440p","captureSource":"desktopMirror",)"
    R"("audioEnabled":false,"brightness":0.5,"inputGestureMode":"relayToSlave")";
const std::string kFull =
    R"({"transportKind":"networkLink","localInterfaceIP":"192.168.1.2","receiverIP":"192.168.1.9",)"
    R"("selectedReceiverID":"receiver:ABC","capturePreset":"retina4k60","captureSource":"extendedDesktop",)"
    R"("audioEnabled":false,"brightness":0.5,"inputGestureMode":"relayToSlave","volume":0.25,)"
    R"("inputControlRole":"senderMaster","inputBindings":[{"id":"b1","trigger":{"keyCode":12,"modifiers":8},)"
    R"("action":{"keyCode":13,"modifiers":1},"enabled":true}],"matchRenderToStream":true,"codecPreference":"hevc",)"
    R"("thunderboltStreamMode":"crispText444","hardwareCursorOverlay":false,"muteLocalAudioWhileStreaming":false,)"
    R"("extendedDisplayPlacement":"left","extendedDisplayOffsetX":10.5,"extendedDisplayOffsetY":-4,)"
    R"("displaySettingsAreDefaults":false})";

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class SavedSessions : public ServiceFixture {
 protected:
  void save(const std::string& document, bool repaired = true) {
    defaults_->set(KXPersistedSession::kDefaultsKey, bytes(document));
    if (repaired) defaults_->set(KXDisplaySenderService::kAudioRepairedKey, true);
  }
};

TEST_F(SavedSessions, AllKeysRoundTripAndAnUnchangedSaveWritesNothing) {
  save("[" + kFull + "]");
  KXDisplaySenderService& service = makeService();
  ASSERT_EQ(service.sessions().size(), 1u);
  const KXDisplaySenderSession& s = *service.sessions()[0];
  EXPECT_EQ(s.capturePreset(), KXDisplayCapturePreset::retina4k60);
  EXPECT_EQ(s.inputControlRole(), KXInputControlRole::senderMaster);
  EXPECT_EQ(s.inputBindings().size(), 1u);
  EXPECT_EQ(s.codecPreference(), KXDisplayCodecPreference::hevc);
  EXPECT_EQ(s.extendedDisplayPlacement(), KZDisplayRelativePlacement::left);
  EXPECT_EQ(s.extendedDisplayOffset(), (KZDisplayOffset{10.5, -4}));
  EXPECT_FALSE(s.audioEnabled());
  const auto stamp = std::filesystem::last_write_time(defaults_->path());
  service_->sessions()[0]->setVolume(0.25);
  runPass();
  EXPECT_EQ(std::filesystem::last_write_time(defaults_->path()), stamp);
  EXPECT_EQ(decodePersistedSessions(*defaults_->data(KXPersistedSession::kDefaultsKey)).records,
            decodePersistedSessions(bytes("[" + kFull + "]")).records);
}

TEST_F(SavedSessions, RequiredKeysAloneTakeTheDefaults) {
  save("[{" + kRequired + "}]");
  const KXDisplaySenderSession& s = *makeService().sessions()[0];
  EXPECT_EQ(s.volume(), 0.5);
  EXPECT_FALSE(s.matchRenderToStream());
  EXPECT_EQ(s.codecPreference(), KXDisplayCodecPreference::automatic);
  EXPECT_EQ(s.thunderboltStreamMode(), KZThunderboltStreamMode::standard);
  EXPECT_TRUE(s.hardwareCursorOverlay());
  EXPECT_TRUE(s.muteLocalAudioWhileStreaming());
  EXPECT_EQ(s.extendedDisplayPlacement(), KZDisplayRelativePlacement::right);
  EXPECT_FALSE(s.extendedDisplayOffset());
  EXPECT_TRUE(s.displaySettingsAreDefaults());
}

TEST_F(SavedSessions, AnOffsetNeedsBothKeys) {
  save("[{" + kRequired + R"(,"extendedDisplayOffsetX":3}])");
  EXPECT_FALSE(makeService().sessions()[0]->extendedDisplayOffset());
}

TEST_F(SavedSessions, TheAudioRepairTurnsAudioOnOnce) {
  save("[{" + kRequired + "}]", false);
  KXDisplaySenderService& service = makeService();
  EXPECT_TRUE(service.sessions()[0]->audioEnabled());
  EXPECT_EQ(defaults_->boolean(KXDisplaySenderService::kAudioRepairedKey), true);
  EXPECT_TRUE(decodePersistedSessions(*defaults_->data(KXPersistedSession::kDefaultsKey)).records[0].audioEnabled);
}

TEST_F(SavedSessions, OnlyTheFirstMasterKeepsItsRole) {
  std::string master = kRequired + R"(,"inputControlRole":"senderMaster")";
  save("[{" + master + "},{" + master + "}]");
  KXDisplaySenderService& service = makeService();
  EXPECT_EQ(service.sessions()[0]->inputControlRole(), KXInputControlRole::senderMaster);
  EXPECT_EQ(service.sessions()[1]->inputControlRole(), KXInputControlRole::off);
}

TEST_F(SavedSessions, AnUnreadableRecordIsSkippedAndTheBytesKept) {
  std::string withoutBrightness = kRequired;
  withoutBrightness.erase(withoutBrightness.find(R"("brightness":0.5,)"), 17);
  const std::string document = "[{" + kRequired + "},{" + withoutBrightness + "},{" + kRequired + "}]";
  save(document);
  KXDisplaySenderService& service = makeService();
  EXPECT_EQ(service.sessions().size(), 2u);
  const auto keptCopies = [this] {
    std::vector<std::optional<std::vector<std::uint8_t>>> copies;
    for (const auto& key : defaults_->keys(std::string(KXDisplaySenderService::kUnreadableSessionsKey) + "-"))
      copies.push_back(defaults_->data(key));
    return copies;
  };
  EXPECT_EQ(keptCopies(), (std::vector<std::optional<std::vector<std::uint8_t>>>{bytes(document)}));
  runPass();
  EXPECT_EQ(decodePersistedSessions(*defaults_->data(KXPersistedSession::kDefaultsKey)).records.size(), 2u);

  // A second unreadable document is kept beside the first; the same bytes again are not kept twice.
  service_.reset();
  const std::string second = "{" + kRequired + "}";
  save(second);
  makeService();
  service_.reset();
  save(second);
  makeService();
  const auto copies = keptCopies();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(std::find(copies.begin(), copies.end(), bytes(document)), copies.end());
  EXPECT_NE(std::find(copies.begin(), copies.end(), bytes(second)), copies.end());
}

TEST_F(SavedSessions, AGarbageDomainFileIsKeptAside) {
  defaults_.reset();
  std::filesystem::create_directories(folder_ / "config");
  const auto file = folder_ / "config" / "com.quorvastine.sender.json";
  { std::ofstream(file) << "{not json"; }
  defaults_ = std::make_unique<qv::defaults::Domain>("com.quorvastine.sender", folder_ / "config");
  addons_ = std::make_unique<KXAddonStore>(*defaults_, folder_ / "addons", std::vector<std::filesystem::path>{});
  makeService();
  runPass();
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "config"))
    if (entry.path().filename().string().starts_with("com.quorvastine.sender.json.unreadable-")) ++kept;
  EXPECT_EQ(kept, 1);
}

TEST(ReceiverPreferences, CodecKeys) {
  struct Case {
    std::string identity, address;
    std::optional<std::string> key;
  };
  const std::vector<Case> cases = {
      {"receiver:ABC", "", "receiver:ABC"},
      {"  service:Desk ", "", "service:Desk"},
      {"0a1b2c3d-0000-4000-8000-00000000abcd", "", "receiver:0A1B2C3D-0000-4000-8000-00000000ABCD"},
      {"Desk|192.168.1.9", "", "service:Desk"},
      {"||Desk", "", "service:Desk"},
      {"", " 192.168.1.9 ", "ip:192.168.1.9"},
      {"", "  ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(KXReceiverPreferenceMigration::codecKey(c.identity, c.address), c.key) << c.identity;
}

TEST(ReceiverPreferences, MigrationsCopyFromTheFirstMatchAndNeverOverwrite) {
  const auto matches = [](const std::string& ref) { return ref == "service:Desk" || ref == "Desk"; };
  KXReceiverPreferenceMigration::Dictionary profiles = {{"id:service:Desk", "work5K"}, {"id:Desk", "presentation"}};
  KXReceiverPreferenceMigration::migrateProfiles(profiles, "receiver:ABC", matches);
  EXPECT_EQ(profiles.at("id:receiver:ABC"), "presentation");  // "id:Desk" sorts first
  EXPECT_EQ(profiles.size(), 3u);
  profiles["id:Desk"] = "lowLatency";
  KXReceiverPreferenceMigration::migrateProfiles(profiles, "receiver:ABC", matches);
  EXPECT_EQ(profiles.at("id:receiver:ABC"), "presentation");

  KXReceiverPreferenceMigration::Dictionary codecs = {{"service:Desk", "hevc"}, {"ip:1.2.3.4", "h264"}};
  KXReceiverPreferenceMigration::migrateCodecs(codecs, "receiver:ABC", "Desk", matches);
  EXPECT_EQ(codecs.at("receiver:ABC"), "hevc");
}

TEST(ReceiverPreferences, ArrangementKeysAndLegacyEntries) {
  EXPECT_EQ(KXExtendedArrangementMigration::key("p", "receiver:My Desk/2", 5120, 2880), "p.receiver-My-Desk-2.5120x2880");
  char pattern[] = "/tmp/qv-arrangement-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  qv::defaults::Domain defaults("d", folder);
  const auto key = [](const std::string& id) { return KXExtendedArrangementMigration::key("p", id, 10, 20); };
  defaults.set(key("service:OnlyX"), qv::defaults::Dictionary{{"x", 1}});
  defaults.set(key("service:Old"), qv::defaults::Dictionary{{"x", 1}, {"y", 2}});
  const auto found = KXExtendedArrangementMigration::load(defaults, "p", "receiver:New", {"service:OnlyX", "service:Old"}, 10, 20);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->at("y"), qv::defaults::Value(2));
  EXPECT_EQ(defaults.dictionary(key("receiver:New")), found);
  EXPECT_FALSE(KXExtendedArrangementMigration::load(defaults, "p", "receiver:New", {}, 11, 20));
  std::filesystem::remove_all(folder);
}

TEST_F(ServiceFixture, ProfileKeysAndANonTextEntrySurvivesAWrite) {
  defaults_->set(KXReceiverPreferenceStore::kDisplayProfilesKey, qv::defaults::Dictionary{{"id:odd", 7}});
  KXDisplaySenderService& service = makeService();
  KXDisplaySenderSession& s = *service.sessions()[0];
  s.setReceiverIP("  192.168.1.9 ");
  EXPECT_EQ(service.receiverProfileKey(s), "ip:192.168.1.9");
  service.applyDisplayProfile(KXDisplayProfile::presentation, s);
  EXPECT_TRUE(s.audioEnabled());
  const auto stored = defaults_->dictionary(KXReceiverPreferenceStore::kDisplayProfilesKey);
  EXPECT_EQ(stored->at("ip:192.168.1.9"), qv::defaults::Value("presentation"));
  EXPECT_EQ(stored->at("id:odd"), qv::defaults::Value(7));
  s.setSelectedReceiverID("receiver:ABC");
  EXPECT_EQ(service.receiverProfileKey(s), "id:receiver:ABC");
  s.setSelectedReceiverID("");
  s.setReceiverIP("");
  EXPECT_FALSE(service.receiverProfileKey(s));
}

}  // namespace
}  // namespace service_test
