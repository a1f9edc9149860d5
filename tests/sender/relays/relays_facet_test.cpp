#include "sender/relays/relays_facet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sender/link/wire/monitor_packet_type.h"
#include "sender/link/wire/monitor_protocol.h"
#include "platform/dispatch/clock.h"
#include "tests/support/session_facet_host_memory.h"
#include "tests/support/session_relays_memory.h"

namespace {

class RelaysFacetTest : public ::testing::Test {
 protected:
  RelaysFacetTest() {
    auto inputRelay = std::make_unique<KXMemoryInputRelay>();
    auto audioRelay = std::make_unique<KXMemoryAudioRelay>();
    auto cameraRelay = std::make_unique<KXMemoryCameraRelay>();
    input = inputRelay.get();
    audio = audioRelay.get();
    camera = cameraRelay.get();
    facet = std::make_unique<KXRelaysFacet>(
        host, KXRelaysFacet::Relays{std::move(inputRelay), std::move(audioRelay), std::move(cameraRelay), {}, {}, nullptr},
        false);
  }

  std::uint8_t type(KXMonitorPacketType packetType) { return rawValue(packetType); }

  qv::dispatch::VirtualScheduler scheduler;
  KXMemoryFacetHost host{scheduler};
  KXMemoryInputRelay* input = nullptr;
  KXMemoryAudioRelay* audio = nullptr;
  KXMemoryCameraRelay* camera = nullptr;
  std::unique_ptr<KXRelaysFacet> facet;
};

TEST_F(RelaysFacetTest, SettingsAreStoredBeforeTheirAnnouncementAndThenTakeEffect) {
  struct Case {
    const char* name;
    std::function<void(KXRelaysFacet&)> write;
    KXSessionProperty property;
    std::function<bool(const KXRelaysFacet&)> stored;
    std::vector<KXMonitorPacketType> sent;
  };
  const std::vector<Case> cases = {
      {"volume", [](KXRelaysFacet& f) { f.setVolume(0.8); }, KXSessionProperty::volume,
       [](const KXRelaysFacet& f) { return f.volume() == 0.8; }, {KXMonitorPacketType::volume}},
      {"role", [](KXRelaysFacet& f) { f.setInputControlRole(KXInputControlRole::senderMaster); },
       KXSessionProperty::inputControlRole,
       [](const KXRelaysFacet& f) { return f.inputControlRole() == KXInputControlRole::senderMaster; }, {}},
      {"mute", [](KXRelaysFacet& f) { f.setMuteLocalAudioWhileStreaming(false); },
       KXSessionProperty::muteLocalAudioWhileStreaming,
       [](const KXRelaysFacet& f) { return !f.muteLocalAudioWhileStreaming(); }, {}},
      {"audio", [](KXRelaysFacet& f) { f.setAudioEnabled(true); }, KXSessionProperty::audioEnabled,
       [](const KXRelaysFacet& f) { return f.audioEnabled(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.announced.clear();
    host.sentTypes.clear();
    std::optional<bool> storedAtAnnouncement;
    host.onAnnounce = [&](KXSessionProperty) { storedAtAnnouncement = c.stored(*facet); };
    c.write(*facet);
    EXPECT_EQ(host.announced, std::vector<KXSessionProperty>{c.property});
    EXPECT_EQ(storedAtAnnouncement, true);
    std::vector<std::uint8_t> expected;
    for (KXMonitorPacketType t : c.sent) expected.push_back(type(t));
    EXPECT_EQ(host.sentTypes, expected);
  }
  EXPECT_EQ(input->roleChanges, 1);
  EXPECT_EQ(audio->muteSettingChanges, 1);
}

TEST_F(RelaysFacetTest, CameraDemandReachesTheReceiverOnlyWhileConnected) {
  KXMonitorDisplayProfile profile;
  profile.supportsCameraRelay = true;
  facet->adoptReceiverProfile(profile);
  EXPECT_TRUE(facet->receiverSupportsCameraRelay());
  ASSERT_TRUE(camera->demandCallback);

  host.connected = false;
  camera->demandCallback(true);
  EXPECT_TRUE(host.sentTypes.empty());
  host.connected = true;
  camera->demandCallback(true);
  EXPECT_EQ(host.sentTypes, std::vector<std::uint8_t>{type(KXMonitorPacketType::cameraControl)});

  facet->stop(true);
  EXPECT_FALSE(facet->receiverSupportsCameraRelay());
  EXPECT_FALSE(camera->demandCallback);
  EXPECT_EQ(audio->builtInRestores, 1);
}

}  // namespace
