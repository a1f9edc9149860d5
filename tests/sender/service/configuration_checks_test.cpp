// The configuration checklist: the fixed rules over a snapshot, and what the service gathers for one.
#include <gtest/gtest.h>

#include "sender/service/configuration_diagnostics.h"
#include "tests/sender/service/service_fixture.h"

namespace service_test {
namespace {

using State = KXConfigurationCheckState;

std::vector<std::string> ids(const std::vector<KXConfigurationCheck>& checks) {
  std::vector<std::string> out;
  for (const auto& c : checks) out.push_back(c.id);
  return out;
}

const KXConfigurationCheck& byId(const std::vector<KXConfigurationCheck>& checks, const std::string& id) {
  static const KXConfigurationCheck none{"absent", State::pending, "", "", {}};
  const auto it = std::find_if(checks.begin(), checks.end(), [&](const auto& c) { return c.id == id; });
  return it == checks.end() ? none : *it;
}

const std::vector<std::string> kAlways = {"screen_recording", "local_link",   "receiver_address",
                                          "receiver_profile", "cable",        "picture_mode"};

TEST(ConfigurationChecks, AFreshSessionHasTheSixChecksWithPendingProfileAndCable) {
  KXConfigurationDiagnosticSnapshot s;
  auto checks = KXConfigurationDiagnostics::checks(s);
  EXPECT_EQ(ids(checks), kAlways);
  EXPECT_EQ(checks[0], (KXConfigurationCheck{"screen_recording", State::attention, "sender.diagnostics.screen_recording",
                                             "sender.diagnostics.screen_recording_missing", {}}));
  EXPECT_EQ(checks[1].detailKey, "sender.diagnostics.local_link_missing");
  EXPECT_EQ(checks[2].detailKey, "sender.diagnostics.receiver_address_missing");
  EXPECT_EQ(checks[3].state, State::pending);
  EXPECT_EQ(checks[3].titleKey, "sender.diagnostics.receiver_profile");
  EXPECT_EQ(checks[3].detailKey, "sender.diagnostics.receiver_profile_pending");
  EXPECT_EQ(checks[4].state, State::pending);
  EXPECT_EQ(checks[5].detailKey, "sender.diagnostics.picture_mode_network");

  s.requiresHEVC = true;
  checks = KXConfigurationDiagnostics::checks(s);
  EXPECT_EQ(checks[3].titleKey, "sender.diagnostics.hevc");
  EXPECT_EQ(checks[3].detailKey, "sender.diagnostics.hevc_pending");
  s.receiverSupportsHEVC = false;
  EXPECT_EQ(KXConfigurationDiagnostics::checks(s)[3].state, State::attention);
}

TEST(ConfigurationChecks, TheInputRoleDecidesThePermissionChecks) {
  struct Case {
    bool senderMaster;
    bool receiverMaster;
    std::vector<std::string> extra;
  };
  const std::vector<Case> cases = {
      {false, false, {}},
      {true, false, {"sender_input_monitoring", "receiver_accessibility"}},
      {false, true, {"sender_accessibility", "receiver_input_monitoring"}},
  };
  for (const Case& c : cases) {
    KXConfigurationDiagnosticSnapshot s;
    s.requiresSenderInputMonitoring = s.requiresReceiverAccessibility = c.senderMaster;
    s.requiresSenderAccessibility = s.requiresReceiverInputMonitoring = c.receiverMaster;
    s.receiverAccessibilityGranted = false;
    s.senderAccessibilityGranted = true;
    std::vector<std::string> expected = kAlways;
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    const auto checks = KXConfigurationDiagnostics::checks(s);
    EXPECT_EQ(ids(checks), expected);
    if (c.senderMaster) {
      EXPECT_EQ(byId(checks, "sender_input_monitoring").detailKey, "sender.diagnostics.input_monitoring_missing");
      EXPECT_EQ(byId(checks, "receiver_accessibility").detailKey, "sender.diagnostics.permission_missing");
    }
    if (c.receiverMaster) {
      EXPECT_EQ(byId(checks, "sender_accessibility").state, State::passed);
      EXPECT_EQ(byId(checks, "receiver_input_monitoring").detailKey, "sender.diagnostics.receiver_permission_pending");
    }
  }
}

TEST(ConfigurationChecks, LocalLinkRules) {
  struct Case {
    bool thunderbolt;
    std::optional<std::string> name;
    bool bridgeAvailable;
    bool bridgeReaches;
    State state;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {true, "Bridge0", true, false, State::passed, "thunderbolt_link_ready"},
      {true, "en0", true, false, State::attention, "thunderbolt_link_unexpected"},
      {false, "eth0", true, true, State::attention, "network_link_thunderbolt_available"},
      {false, "eth0", false, false, State::passed, "network_link_selected"},
      {true, "", false, false, State::attention, "thunderbolt_bridge_missing"},
      {true, std::nullopt, true, false, State::attention, "local_link_missing"},
      {false, std::nullopt, false, false, State::attention, "local_link_missing"},
  };
  for (const Case& c : cases) {
    KXConfigurationDiagnosticSnapshot s;
    s.transportIsThunderbolt = c.thunderbolt;
    s.localInterfaceName = c.name;
    s.thunderboltBridgeAvailable = c.bridgeAvailable;
    s.thunderboltBridgeReachesReceiver = c.bridgeReaches;
    const KXConfigurationCheck check = KXConfigurationDiagnostics::checks(s)[1];
    EXPECT_EQ(check.state, c.state) << c.detail;
    EXPECT_EQ(check.detailKey, "sender.diagnostics." + c.detail);
    EXPECT_EQ(check.values.count("interface"), c.name && !c.name->empty() ? 1u : 0u) << c.detail;
  }
}

TEST(ConfigurationChecks, ValuesOfTheOptionalChecks) {
  KXConfigurationDiagnosticSnapshot s;
  s.cableRate = 9.8765;
  s.transportIsThunderbolt = true;
  s.thunderboltStreamMode = KZThunderboltStreamMode::crispText444;
  s.receiverScaling = KXReceiverPanelScaling{2560, 1440, 5120, 2880};
  s.streamSize = KXStreamDimensions{5118, 2878};
  s.panelSize = KXStreamDimensions{5119, 2879};
  s.recentLinkDrops = 2;
  s.lastLinkDropKind = KXLinkDropKind::interfaceGone;
  auto checks = KXConfigurationDiagnostics::checks(s);
  EXPECT_EQ(ids(checks).size(), 9u);
  EXPECT_EQ(byId(checks, "cable").values, (std::map<std::string, std::string>{{"rate", "9.88"}}));
  EXPECT_EQ(byId(checks, "picture_mode").detailKey, "sender.diagnostics.picture_mode_lossless");
  EXPECT_EQ(byId(checks, "receiver_scaling").values,
            (std::map<std::string, std::string>{{"current", "2560 × 1440"}, {"exact", "5120 × 2880"}}));
  EXPECT_EQ(byId(checks, "panel_mapping").detailKey, "sender.diagnostics.panel_mapping_exact");
  EXPECT_EQ(byId(checks, "panel_mapping").values,
            (std::map<std::string, std::string>{{"stream", "5118 × 2878"}, {"panel", "5119 × 2879"}}));
  EXPECT_EQ(byId(checks, "link_stability"),
            (KXConfigurationCheck{"link_stability", State::attention, "sender.diagnostics.link_stability",
                                  "sender.diagnostics.link_drop_interface_gone", {{"count", "2"}}}));

  s.streamSize = KXStreamDimensions{3840, 2160};
  s.recentLinkDrops = 0;
  checks = KXConfigurationDiagnostics::checks(s);
  EXPECT_EQ(byId(checks, "panel_mapping").detailKey, "sender.diagnostics.panel_mapping_scaled");
  EXPECT_EQ(byId(checks, "link_stability").id, "absent");
  s.panelSize = KXStreamDimensions{0, 2879};
  EXPECT_EQ(byId(KXConfigurationDiagnostics::checks(s), "panel_mapping").id, "absent");
}

TEST_F(ServiceFixture, TheServiceGathersTheSessionsFacts) {
  KXDisplaySenderService& service = makeService();
  KXDisplaySenderSession& session = *service.sessions()[0];
  session.setReceiverIP("  \n ");
  session.setInputControlRole(KXInputControlRole::senderMaster);
  session.setCodecPreference(KXDisplayCodecPreference::automatic);
  session.setCapturePreset(KXDisplayCapturePreset::retina4k60);
  privacy_.grants = {true, false, true, {}};
  const auto checks = service.configurationChecks(session);
  EXPECT_EQ(byId(checks, "screen_recording").state, State::passed);
  EXPECT_EQ(byId(checks, "receiver_address").detailKey, "sender.diagnostics.receiver_address_missing");
  EXPECT_EQ(byId(checks, "receiver_profile").detailKey, "sender.diagnostics.hevc_pending");
  EXPECT_EQ(byId(checks, "sender_input_monitoring").state, State::passed);
  EXPECT_EQ(byId(checks, "receiver_accessibility").state, State::pending);
}

}  // namespace
}  // namespace service_test
