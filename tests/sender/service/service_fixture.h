#pragma once
// A service wired for tests: virtual time, defaults and add-ons in a temporary folder, sessions built as
// the session tests build them, a recording brightness-key controller and counted terminations.

#include <memory>

#include "platform/privacy/privacy_memory.h"
#include "platform/settingspane/settings_pane_memory.h"
#include "sender/service/display_sender_service.h"
#include "tests/sender/link/support/session_fixture.h"
#include "tests/support/brightness_keys_memory.h"
#include "tests/support/input_relay_controller_memory.h"

namespace service_test {

// Counts the activities begun and still held.
struct ActivityLedger {
  struct Token final : qv::power::ActivityToken {
    explicit Token(ActivityLedger& ledger) : ledger(ledger) { ++ledger.held; }
    ~Token() override { --ledger.held; }
    bool inhibitsIdle() const override { return true; }
    bool keepsDisplayOn() const override { return true; }
    ActivityLedger& ledger;
  };
  int held = 0;
  std::vector<std::string> reasons;
};

class ServiceFixture : public session_test::SessionFixture {
 protected:
  ServiceFixture() {
    addons_ = std::make_unique<KXAddonStore>(*defaults_, folder_ / "data" / "Quorvastine" / "Addons",
                                             std::vector<std::filesystem::path>{QV_SOURCE_DIR "/Addons"});
  }
  ~ServiceFixture() override { service_.reset(); }

  KXServiceEnvironment serviceEnvironment() {
    KXServiceEnvironment service;
    service.scheduler = &scheduler_;
    service.defaults = defaults_.get();
    service.preferredLanguages = [this] { return languages_; };
    service.drawPairingPIN = [this] { return pin_; };
    service.addonStore = addons_.get();
    service.brightnessKeys = &brightness_;
    service.sessionEnvironment = [this] {
      KXSessionEnvironment session = environment();
      if (port_) session.receiverPort = *port_;
      return session;
    };
    service.suspendAutomaticReconnect = [this](std::string_view) { ++suspends_; };
    service.terminate = [this] { ++terminations_; };
    service.makeInputRelayController = [this] {
      auto controller = std::make_unique<KXMemoryInputRelayController>();
      relayController_ = controller.get();
      return controller;
    };
    service.beginActivity = [this](const std::string& reason) {
      activities_.reasons.push_back(reason);
      return std::make_unique<ActivityLedger::Token>(activities_);
    };
    service.privacy = &privacy_;
    service.settingsPanes = &panes_;
    service.showPermissionAssistant = [this](bool visible) { assistantWindows_.push_back(visible); };
    service.observeActivation = [this](QObject*, std::function<void()> activated) {
      activate_ = std::move(activated);
    };
    service.startNewInstance = [this] {
      ++newInstances_;
      return newInstanceStarts_;
    };
    return service;
  }

  KXDisplaySenderService& makeService() {
    service_ = std::make_unique<KXDisplaySenderService>(serviceEnvironment());
    return *service_;
  }

  // Runs what is due now (one pass of the main queue).
  void runPass() { scheduler_.runDue(); }

  std::vector<std::string> languages_{"de-DE", "en-US"};
  std::string pin_ = "012345";
  std::optional<std::uint16_t> port_;
  std::unique_ptr<KXAddonStore> addons_;
  KZMemoryBrightnessKeys brightness_;
  int suspends_ = 0;
  int terminations_ = 0;
  KXMemoryInputRelayController* relayController_ = nullptr;
  ActivityLedger activities_;
  qv::privacy::MemoryPrivacyAccess privacy_;
  qv::settingspane::MemorySettingsPanes panes_;
  std::vector<bool> assistantWindows_;
  std::function<void()> activate_;
  int newInstances_ = 0;
  bool newInstanceStarts_ = true;
  std::unique_ptr<KXDisplaySenderService> service_;
};

// A service whose first session is connected to the loopback receiver; `idleSessions` more stay idle.
class ConnectedServiceFixture : public ServiceFixture {
 protected:
  KXDisplaySenderService& makeConnectedService(int idleSessions = 0) {
    store_->trust(receiver_.staticPublic());
    receiver_.trustSender(store_->staticPrivateKey().publicKey());
    port_ = receiver_.port();
    KXDisplaySenderService& service = makeService();
    for (int i = 0; i < idleSessions; ++i) service.addSession();
    KXDisplaySenderSession& session = *service.sessions()[0];
    session.setReceiverIP("127.0.0.1");
    session.setLocalInterfaceIP("127.0.0.1");
    session.connect(false);
    EXPECT_TRUE(session_test::waitUntil([&] { return receiver_.established() && receiver_.received().size() >= 4; }));
    return service;
  }

  // The teardown packets (0x31) the receiver has read.
  int teardowns() const {
    int count = 0;
    for (const auto& frame : receiver_.received()) count += frame.type == 0x31;
    return count;
  }

  session_test::LoopbackReceiver receiver_;
};

}  // namespace service_test
