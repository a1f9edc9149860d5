#pragma once
// A session wired for tests: virtual time, fixed jitter, defaults and identity files in a temporary
// folder, an in-memory service host, the loopback interface as the local interface, no VPN, in-memory
// audio outputs ("speakers", the default) and virtual audio device (absent), and no system notices unless
// a test sets sessionObserver_. The connection itself is real (to a LoopbackReceiver); its deliveries
// reach the session through the Qt event loop, which waitUntil() runs.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/output_control_memory.h"
#include "platform/dispatch/clock.h"
#include "platform/hal/virtual_device_client_memory.h"
#include "platform/session/session_observer.h"
#include "sender/session/display_sender_session.h"
#include "sender/shell/environment_hints.h"
#include "sender/shell/sender_automation.h"
#include "tests/support/session_capture_services_memory.h"
#include "tests/support/session_display_services_memory.h"
#include "tests/support/session_relays_memory.h"
#include "sender/service/types/session_host.h"
#include "tests/sender/link/support/loopback_receiver.h"

namespace session_test {

using namespace std::chrono_literals;

// Runs the Qt event loop until `done` holds or `limit` of real time has passed; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Lets the event loop run for `duration` of real time.
inline void settle(std::chrono::milliseconds duration = 100ms) {
  waitUntil([] { return false; }, duration);
}

class SessionFixture : public ::testing::Test {
 protected:
  SessionFixture() {
    char pattern[] = "/tmp/qv-session-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    defaults_ = std::make_unique<qv::defaults::Domain>("com.quorvastine.sender", folder_ / "config");
    store_ = std::make_unique<KZSecureIdentityStore>(folder_ / "identity");
    memoryOutputs_.addOutput("speakers");
  }
  ~SessionFixture() override {
    session_.reset();
    std::filesystem::remove_all(folder_);
  }

  KXSessionEnvironment environment() {
    KXSessionEnvironment environment;
    environment.scheduler = &scheduler_;
    environment.jitter = [this] { return jitter_; };
    environment.defaults = defaults_.get();
    environment.identityStore = store_.get();
    environment.host = &host_;
    environment.hostName = [] { return std::string("test-sender"); };
    environment.interfaces = [] {
      return std::vector<KXConnectionDiagnostics::LocalInterface>{{"lo", "127.0.0.1", "255.0.0.0"}};
    };
    environment.activeVPNInterfaces = [this] { return vpn_; };
    environment.routeInterface = [this](const std::string&) { return route_; };
    environment.vpnHint = &KZEnvironmentHints::vpnHint;
    environment.automationConnecting = &KXSenderAutomation::hasContinuousConnectTask;
    environment.suspendAutomaticReconnect = [](std::string_view reason) {
      KXSenderAutomation::suspendAutomaticReconnect(std::nullopt, reason);
    };
    environment.sessionObserver = [this] { return sessionObserver_; };
    environment.audioOutputs = [this]() -> qv::audio::OutputControl& { return *audioOutputs_; };
    environment.defaultAudioOutput = defaultAudioOutput_;
    environment.virtualAudioDevice = &virtualAudioDevice_;
    environment.makeDisplay = makeDisplay_ ? makeDisplay_ : [](KXDisplaySenderSession&) -> std::unique_ptr<KXSessionDisplayServices> {
      return std::make_unique<KXMemoryDisplayServices>();
    };
    environment.makeInputRelay = [](KXDisplaySenderSession&) { return std::make_unique<KXMemoryInputRelay>(); };
    environment.makeAudioRelay = [](KXDisplaySenderSession&) { return std::make_unique<KXMemoryAudioRelay>(); };
    environment.makeCameraRelay = [](KXDisplaySenderSession&) { return std::make_unique<KXMemoryCameraRelay>(); };
    environment.makeCapture = makeCapture_ ? makeCapture_ : [](KXDisplaySenderSession&) -> std::unique_ptr<KXSessionCaptureServices> {
      return std::make_unique<KXMemoryCaptureServices>();
    };
    environment.capturePlatform = capturePlatform_;
    return environment;
  }

  KXDisplaySenderSession& makeSession(KXDisplaySenderLanguage language = KXDisplaySenderLanguage::english) {
    session_ = std::make_unique<KXDisplaySenderSession>(language, false, true, true, true, false, environment());
    return *session_;
  }

  // A session that trusts `receiver` (and is trusted by it), dialling it on the loopback interface.
  KXDisplaySenderSession& makeLinkedSession(LoopbackReceiver& receiver) {
    const Key32 receiverKey = receiver.staticPublic();
    store_->trust(receiverKey);
    receiver.trustSender(store_->staticPrivateKey().publicKey());
    KXSessionEnvironment env = environment();
    env.receiverPort = receiver.port();
    session_ = std::make_unique<KXDisplaySenderSession>(KXDisplaySenderLanguage::english, false, true, true, true,
                                                        false, std::move(env));
    session_->setReceiverIP("127.0.0.1");
    session_->setLocalInterfaceIP("127.0.0.1");
    return *session_;
  }

  // Connects and waits for the receiver to see the channel established and the opening packets.
  void connectAndEstablish(LoopbackReceiver& receiver, bool allowAutoReconnect = true) {
    session_->connect(allowAutoReconnect);
    ASSERT_TRUE(waitUntil([&] { return receiver.established() && receiver.received().size() >= 4; }))
        << "status: " << session_->statusText();
  }

  // Moves virtual time forward in steps, letting real deliveries in between.
  void advance(std::chrono::milliseconds by, std::chrono::milliseconds step = 500ms) {
    for (auto done = 0ms; done < by; done += step) {
      scheduler_.advance(std::min(step, by - done));
      settle(20ms);
    }
  }

  KXMemoryAudioRelay& audio() { return dynamic_cast<KXMemoryAudioRelay&>(session_->audioRelay()); }
  KXMemoryInputRelay& input() { return dynamic_cast<KXMemoryInputRelay&>(session_->inputRelay()); }
  KXMemoryCameraRelay& camera() { return dynamic_cast<KXMemoryCameraRelay&>(session_->cameraRelay()); }
  KXMemoryDisplayServices& display() { return dynamic_cast<KXMemoryDisplayServices&>(session_->displayServices()); }
  KXMemoryCaptureServices& capture() { return dynamic_cast<KXMemoryCaptureServices&>(session_->captureServices()); }

  std::filesystem::path folder_;
  qv::dispatch::VirtualScheduler scheduler_;
  double jitter_ = 0;
  std::unique_ptr<qv::defaults::Domain> defaults_;
  std::unique_ptr<KZSecureIdentityStore> store_;
  KXMemorySessionHost host_;
  std::vector<std::string> vpn_;
  std::optional<std::string> route_;
  qv::session::SessionObserver* sessionObserver_ = nullptr;
  qv::audio::MemoryOutputControl memoryOutputs_;
  qv::audio::OutputControl* audioOutputs_ = &memoryOutputs_;
  std::string defaultAudioOutput_;
  qv::hal::MemoryVirtualDeviceClient virtualAudioDevice_;
  // Empty: the session captures nothing.
  KXCapturePlatform capturePlatform_;
  // The display and capture facets; the recording stand-ins when left empty.
  std::function<std::unique_ptr<KXSessionDisplayServices>(KXDisplaySenderSession&)> makeDisplay_;
  std::function<std::unique_ptr<KXSessionCaptureServices>(KXDisplaySenderSession&)> makeCapture_;
  std::unique_ptr<KXDisplaySenderSession> session_;
};

// The types of `frames`, in order.
inline std::vector<std::uint8_t> types(const std::vector<Frame>& frames) {
  std::vector<std::uint8_t> out;
  for (const Frame& frame : frames) out.push_back(frame.type);
  return out;
}

inline Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The display profile (0x11) of a 5K receiver named "Studio" whose mode is 2560 × 1440.
inline const std::string kStudioProfile =
    "{\"receiverName\":\"Studio\",\"panelWidth\":5120,\"panelHeight\":2880,\"modeWidth\":2560,\"modeHeight\":1440,"
    "\"refreshRate\":60,\"hiDPI\":true,\"captureWidth\":5120,\"captureHeight\":2880}";

}  // namespace session_test
