// The input control role between sessions, the relay controller's wiring, and the add-on state the
// sessions follow.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "sender/link/wire/monitor_packet_type.h"
#include "tests/sender/service/service_fixture.h"

namespace service_test {
namespace {

using namespace std::chrono_literals;
using Role = KXInputControlRole;
using session_test::LoopbackReceiver;
using session_test::waitUntil;

const KXAddonRecord& addonProviding(const std::vector<KXAddonRecord>& addons, KXAddonCapability capability) {
  return *std::find_if(addons.begin(), addons.end(), [&](const KXAddonRecord& r) {
    const auto& c = r.manifest.capabilities;
    return std::find(c.begin(), c.end(), capability) != c.end();
  });
}

// Sessions in list order, each on its own loopback receiver when it is to be connected.
class InputRoleService : public ServiceFixture {
 protected:
  KXDisplaySenderService& makeSessions(const std::vector<bool>& connected) {
    receivers_.clear();
    for (std::size_t i = 0; i < connected.size(); ++i) receivers_.push_back(std::make_unique<LoopbackReceiver>());
    for (std::size_t i = 0; i < connected.size(); ++i) {
      LoopbackReceiver& receiver = *receivers_[i];
      store_->trust(receiver.staticPublic());
      receiver.trustSender(store_->staticPrivateKey().publicKey());
      port_ = receiver.port();
      if (i == 0) makeService(); else service_->addSession();
    }
    for (std::size_t i = 0; i < connected.size(); ++i) {
      if (!connected[i]) continue;
      KXDisplaySenderSession& session = *service_->sessions()[i];
      session.setReceiverIP("127.0.0.1");
      session.setLocalInterfaceIP("127.0.0.1");
      session.connect(false);
      LoopbackReceiver& receiver = *receivers_[i];
      EXPECT_TRUE(waitUntil([&] { return receiver.established() && receiver.received().size() >= 4; }));
    }
    std::vector<std::size_t> opening;
    for (bool c : connected) opening.push_back(c ? 1 : 0);
    newModes(opening);
    return *service_;
  }

  KXDisplaySenderSession& session(std::size_t i) { return *service_->sessions()[i]; }

  // The payloads of `type` that receiver `i` got, as text.
  std::vector<std::string> payloads(std::size_t i, std::uint8_t type) const {
    std::vector<std::string> out;
    for (const auto& frame : receivers_[i]->received())
      if (frame.type == type) out.emplace_back(frame.payload.begin(), frame.payload.end());
    return out;
  }

  // The 0x34 modes each receiver got since the last call, once `added` more than before have arrived
  // (the frames travel asynchronously, so each step waits for its own).
  std::vector<std::vector<std::string>> newModes(const std::vector<std::size_t>& added) {
    if (seen_.empty()) seen_.assign(receivers_.size(), 0);
    waitUntil([&] {
      for (std::size_t i = 0; i < receivers_.size(); ++i)
        if (payloads(i, kMode).size() < seen_[i] + added[i]) return false;
      return true;
    });
    session_test::settle(50ms);
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i < receivers_.size(); ++i) {
      std::vector<std::string> all = payloads(i, kMode);
      out.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(seen_[i]), all.end());
      seen_[i] = all.size();
    }
    return out;
  }

  std::vector<Role> roles() {
    std::vector<Role> out;
    for (auto* s : service_->sessions()) out.push_back(s->inputControlRole());
    return out;
  }

  static constexpr std::uint8_t kMode = 0x34;
  std::vector<std::unique_ptr<LoopbackReceiver>> receivers_;
  std::vector<std::size_t> seen_;
};

std::string mode(const char* role) { return std::string(R"({"mode":")") + role + R"("})"; }

TEST_F(InputRoleService, SenderMasterMovesToBAndEveryConnectedReceiverHearsItsRole) {
  KXDisplaySenderService& service = makeSessions({true, true, false});
  service.setInputControlRole(Role::receiverMaster, session(0));
  EXPECT_FALSE(relayController_->running());
  newModes({1, 1, 0});
  service.setInputControlRole(Role::senderMaster, session(1));
  EXPECT_EQ(roles(), (std::vector<Role>{Role::off, Role::senderMaster, Role::off}));
  EXPECT_EQ(newModes({1, 1, 0}), (std::vector<std::vector<std::string>>{{mode("off")}, {mode("senderMaster")}, {}}));
  EXPECT_EQ(dynamic_cast<KXMemoryInputRelay&>(session(1).inputRelay()).debugLines.back(),
            "sender send control mode update senderMaster to 127.0.0.1");

  ASSERT_TRUE(relayController_->running());
  EXPECT_EQ(activities_.held, 1);
  EXPECT_EQ(activities_.reasons.back(), "Quorvastine Input Dockstation active");
  relayController_->capture({"keyDown", {}, {}, {}, {}, 12});
  ASSERT_TRUE(waitUntil([&] { return !payloads(1, 0x33).empty(); }));
  EXPECT_EQ(payloads(1, 0x33), (std::vector<std::string>{R"({"kind":"keyDown","keyCode":12})"}));
  EXPECT_TRUE(payloads(0, 0x33).empty());
}

TEST_F(InputRoleService, OffForAnotherSessionKeepsTheHolderAndItsWiring) {
  KXDisplaySenderService& service = makeSessions({true, true});
  service.setInputControlRole(Role::senderMaster, session(0));
  const int installs = relayController_->keyboardInstalls;
  newModes({1, 1});
  service.setInputControlRole(Role::off, session(1));
  EXPECT_EQ(roles(), (std::vector<Role>{Role::senderMaster, Role::off}));
  EXPECT_EQ(newModes({1, 1}), (std::vector<std::vector<std::string>>{{mode("senderMaster")}, {mode("off")}}));
  EXPECT_TRUE(relayController_->running());
  // Session notices alone leave the wiring as it is; a new gesture mode re-wires it.
  session(0).setVolume(0.2);
  session(1).setBrightness(0.4);
  EXPECT_EQ(relayController_->keyboardInstalls, installs);
  session(0).setInputGestureMode(KXInputGestureMode::relayToSlave);
  EXPECT_EQ(relayController_->keyboardInstalls, installs + 1);
  EXPECT_EQ(relayController_->gestureMode, KXInputGestureMode::relayToSlave);
  EXPECT_EQ(activities_.held, 1);
}

TEST_F(InputRoleService, SwitchesStepThroughConnectedSessionsAndWrapAround) {
  struct Case {
    std::size_t holder;
    int direction;
    std::size_t target;
  };
  const std::vector<Case> cases = {{1, -1, 0}, {1, +1, 2}, {2, +1, 0}, {0, -1, 2}, {0, 0, 1}};
  KXDisplaySenderService& service = makeSessions({true, true, true});
  for (const Case& c : cases) {
    service.setInputControlRole(Role::senderMaster, session(c.holder));
    service.switchSenderMasterTarget(c.direction);
    std::vector<Role> expected(3, Role::off);
    expected[c.target] = Role::senderMaster;
    EXPECT_EQ(roles(), expected) << c.holder << " " << c.direction;
    newModes({2, 2, 2});
  }
  // The receiver side: the holder of receiverMaster asks its receiver's way.
  service.setInputControlRole(Role::receiverMaster, session(2));
  newModes({1, 1, 1});
  receivers_[2]->sendSealed(0x33, session_test::ascii(R"({"kind":"switchNextTarget"})"));
  ASSERT_TRUE(waitUntil([&] { return session(0).inputControlRole() == Role::receiverMaster; }));
  EXPECT_EQ(roles(), (std::vector<Role>{Role::receiverMaster, Role::off, Role::off}));
  EXPECT_EQ(newModes({1, 1, 1}), (std::vector<std::vector<std::string>>{
                                     {mode("receiverMaster")}, {mode("off")}, {mode("off")}}));
  receivers_[0]->sendSealed(0x33, session_test::ascii(R"({"kind":"deactivateInputControl"})"));
  ASSERT_TRUE(waitUntil([&] { return session(0).inputControlRole() == Role::off; }));
}

TEST_F(InputRoleService, AnIdleSessionIsNeverATargetButLosesItsRole) {
  KXDisplaySenderService& service = makeSessions({true, false, true});
  service.setInputControlRole(Role::senderMaster, session(0));
  newModes({1, 0, 1});
  session(1).setInputControlRole(Role::receiverMaster);
  service.switchSenderMasterTarget(+1);
  EXPECT_EQ(roles(), (std::vector<Role>{Role::off, Role::off, Role::senderMaster}));
  EXPECT_EQ(newModes({1, 0, 1}), (std::vector<std::vector<std::string>>{{mode("off")}, {}, {mode("senderMaster")}}));
  // Fewer than two candidates: nothing changes and nothing is sent.
  session(2).stop(false, "sender_user_stop", nullptr);
  ASSERT_TRUE(waitUntil([&] { return !session(2).isConnected(); }));
  service.setInputControlRole(Role::senderMaster, session(0));
  newModes({1, 0, 0});
  service.switchSenderMasterTarget(+1);
  EXPECT_EQ(roles(), (std::vector<Role>{Role::senderMaster, Role::off, Role::off}));
  EXPECT_EQ(newModes({0, 0, 0})[0], std::vector<std::string>{});
}

TEST_F(InputRoleService, TheRelayHandlersSwitchAndDeactivate) {
  KXDisplaySenderService& service = makeSessions({true, true});
  service.setInputControlRole(Role::senderMaster, session(0));
  relayController_->pressSwitch(+1);
  EXPECT_EQ(roles(), (std::vector<Role>{Role::off, Role::senderMaster}));
  relayController_->pressDeactivate();
  EXPECT_EQ(roles(), (std::vector<Role>{Role::off, Role::off}));
  EXPECT_FALSE(relayController_->running());
  EXPECT_EQ(activities_.held, 0);
}

TEST_F(InputRoleService, WithoutTheInputCapabilityRolesGoOffAndTheControllerStops) {
  KXDisplaySenderService& service = makeSessions({true, true});
  session(1).setInputGestureMode(KXInputGestureMode::relayToSlave);
  service.setInputControlRole(Role::senderMaster, session(1));
  ASSERT_TRUE(relayController_->running());
  newModes({1, 1});
  const KXAddonRecord input = addonProviding(service.addons(), KXAddonCapability::inputDockstation);
  addons_->setEnabled(false, input);
  // A session notice alone stops the controller while the role is still held.
  session(0).setVolume(0.3);
  EXPECT_EQ(session(1).inputControlRole(), Role::senderMaster);
  EXPECT_FALSE(relayController_->running());
  EXPECT_EQ(activities_.held, 0);

  service.normalizeAddonState();
  EXPECT_EQ(roles(), (std::vector<Role>{Role::off, Role::off}));
  EXPECT_EQ(session(1).inputGestureMode(), KXInputGestureMode::native);
  EXPECT_EQ(newModes({1, 1}), (std::vector<std::vector<std::string>>{{mode("off")}, {mode("off")}}));
  // Every normalisation tells every connected receiver its role, changed or not.
  service.normalizeAddonState();
  EXPECT_EQ(newModes({1, 1}), (std::vector<std::vector<std::string>>{{mode("off")}, {mode("off")}}));
}

TEST_F(ServiceFixture, AudioAndNetworkCapabilitiesFollowTheSwitches) {
  KXDisplaySenderService& service = makeService();
  KXDisplaySenderSession& second = service.addSession();
  KXDisplaySenderSession& first = *service.sessions()[0];
  first.setTransportKind(KXTransportKind::networkLink);
  const KXAddonRecord audio = addonProviding(service.addons(), KXAddonCapability::audioRelay);
  const KXAddonRecord network = addonProviding(service.addons(), KXAddonCapability::networkLink);

  addons_->setEnabled(false, audio);
  addons_->setEnabled(false, network);
  service.normalizeAddonState();
  EXPECT_FALSE(first.audioAddonAvailable());
  EXPECT_FALSE(second.audioAddonAvailable());
  EXPECT_EQ(first.transportKind(), KXTransportKind::thunderboltBridge);

  addons_->setEnabled(true, audio);
  addons_->setEnabled(true, network);
  service.normalizeAddonState();
  EXPECT_TRUE(first.audioAddonAvailable());
  EXPECT_TRUE(second.audioAddonAvailable());
  EXPECT_EQ(first.transportKind(), KXTransportKind::thunderboltBridge);
}

TEST_F(ServiceFixture, ThePublishedAddonListFollowsTheStoreAndRemovalNormalises) {
  KXDisplaySenderService& service = makeService();
  EXPECT_EQ(service.addons(), addons_->addons());
  int published = 0;
  QObject::connect(&service, &KXDisplaySenderService::addonsChanged, [&] { ++published; });
  addons_->refresh();
  EXPECT_EQ(published, 1);

  KXDisplaySenderSession& second = service.addSession();
  second.setTransportKind(KXTransportKind::networkLink);
  addons_->setEnabled(false, addonProviding(service.addons(), KXAddonCapability::networkLink));
  service.removeSession(*service.sessions()[0]);
  EXPECT_EQ(second.transportKind(), KXTransportKind::thunderboltBridge);
}

TEST_F(ServiceFixture, EnableAddonTakesTheFirstUsableRecordOrAnswersFalse) {
  KXDisplaySenderService& service = makeService();
  const auto switches = [&] { return defaults_->dictionary(KXAddonStore::kOverridesKey); };
  const auto before = switches();
  EXPECT_TRUE(service.enableAddon(KXAddonCapability::inputDockstation));
  EXPECT_EQ(switches(), before);

  addons_->setEnabled(false, addonProviding(service.addons(), KXAddonCapability::audioRelay));
  EXPECT_TRUE(service.enableAddon(KXAddonCapability::audioRelay));
  EXPECT_TRUE(service.sessions()[0]->audioAddonAvailable());
}

class UserAddonsOnly : public ServiceFixture {
 protected:
  // A store with no built-in add-ons, holding `manifests` as the user's.
  void useUserAddons(const std::vector<std::string>& manifests) {
    const auto folder = folder_ / "addons";
    std::filesystem::create_directories(folder / "User");
    for (std::size_t i = 0; i < manifests.size(); ++i)
      std::ofstream(folder / "User" / ("addon" + std::to_string(i) + ".json")) << manifests[i];
    std::filesystem::create_directories(folder_ / "no-builtins");
    addons_ = std::make_unique<KXAddonStore>(*defaults_, folder, std::vector<std::filesystem::path>{folder_ / "no-builtins"});
  }
  static std::string manifest(const std::string& id, const std::string& minimum) {
    return R"({"id":")" + id + R"(","name":")" + id + R"(","version":"1","summary":"s","capabilities":["input-dockstation"],)" +
           R"("experimental":false,"defaultEnabled":false,"minimumSenderVersion":")" + minimum + R"("})";
  }
};

TEST_F(UserAddonsOnly, ATooNewUserAddonIsNeverChosen) {
  useUserAddons({manifest("user.newer", "1.2")});
  KXDisplaySenderService& service = makeService();
  ASSERT_EQ(service.addons().size(), 1u);
  EXPECT_FALSE(service.enableAddon(KXAddonCapability::inputDockstation));
  EXPECT_FALSE(defaults_->contains(KXAddonStore::kOverridesKey));
  EXPECT_FALSE(service.enableAddon(KXAddonCapability::audioRelay));
}

TEST_F(UserAddonsOnly, AUserAddonForThisVersionIsSwitchedOn) {
  useUserAddons({manifest("user.newer", "1.1.6"), manifest("user.fits", "1.1.5")});
  KXDisplaySenderService& service = makeService();
  EXPECT_TRUE(service.enableAddon(KXAddonCapability::inputDockstation));
  EXPECT_EQ(service.addons().size(), 2u);
  for (const KXAddonRecord& record : service.addons())
    EXPECT_EQ(addons_->isEnabled(record), record.manifest.id == "user.fits") << record.manifest.id;
}

TEST(AddonCompatibility, UserAddonsNeedThisVersionAndBuiltInsAlwaysFit) {
  struct Case {
    KXAddonOrigin origin;
    std::optional<std::string> minimum;
    bool compatible;
  };
  const std::vector<Case> cases = {
      {KXAddonOrigin::user, "1.1.5", true},   {KXAddonOrigin::user, "1.1", true},
      {KXAddonOrigin::user, "1.2", false},    {KXAddonOrigin::user, "1.1.6", false},
      {KXAddonOrigin::user, "", true},        {KXAddonOrigin::user, std::nullopt, true},
      {KXAddonOrigin::bundled, "9.0", true},
  };
  for (const Case& c : cases) {
    KXAddonRecord record;
    record.origin = c.origin;
    record.manifest.minimumSenderVersion = c.minimum;
    EXPECT_EQ(KXDisplaySenderService::isAddonCompatible(record), c.compatible) << c.minimum.value_or("none");
  }
}

}  // namespace
}  // namespace service_test
