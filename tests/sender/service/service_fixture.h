#pragma once
// A service wired for tests: virtual time, defaults and add-ons in a temporary folder, sessions built as
// the session tests build them, a recording brightness-key controller and counted terminations.

#include <memory>

#include "sender/service/display_sender_service.h"
#include "tests/sender/link/support/session_fixture.h"
#include "tests/support/brightness_keys_memory.h"

namespace service_test {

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
  std::unique_ptr<KXDisplaySenderService> service_;
};

}  // namespace service_test
