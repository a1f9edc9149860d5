// The automation's dispatcher, connect flow and retrying connect against a service with scripted receiver
// lists, in virtual time; dials reach a loopback receiver.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/log/log.h"
#include "sender/shell/automation/automation_cancellation.h"
#include "sender/shell/automation/sender_automation.h"
#include "tests/sender/link/support/loopback_receiver.h"
#include "tests/sender/service/discovery_fixture.h"
#include "tests/support/peer_wait.h"

namespace {

using namespace std::chrono_literals;
using service_test::link;
using Lines = std::vector<std::string>;

constexpr const char* kID = "0F3C2A4E-1B2D-4C5E-8F90-A1B2C3D4E5F6";

QCoro::Task<> connectInto(KXAutomationParameters parameters, std::optional<KXDisplaySenderSession*>* result) {
  *result = co_await KXSenderAutomation::connect(std::move(parameters), nullptr);
}

// A listener that takes one probe connection at a time and reads it to its end.
class ProbeSink {
 public:
  ProbeSink() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    reader_ = std::thread([this] {
      const int connection = ::accept(fd_, nullptr, nullptr);
      if (connection < 0) return;
      char chunk[65536];
      while (qv::test::readWithin(connection, chunk, sizeof chunk) > 0) {
      }
      ::close(connection);
    });
  }
  ~ProbeSink() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    reader_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread reader_;
};

class AutomationFlowTest : public service_test::DiscoveryFixture {
 protected:
  void SetUp() override { qv::log::clearRing(); }
  void TearDown() override { KXSenderAutomation::cancelContinuousConnectTask(); }

  KXDisplaySenderService& startAutomation() {
    KXDisplaySenderService& service = start();
    KXSenderAutomation::Environment automation;
    automation.service = &service;
    automation.scheduler = &scheduler_;
    automation.jitter = [] { return 0.0; };
    automation.candidates = [this](const KXDiscoveredReceiver&, const std::optional<std::string>& localIP) {
      std::vector<KXConnectionCandidate> result;
      for (const KXConnectionCandidate& candidate : candidates_) {
        if (!localIP || candidate.localIP == *localIP) result.push_back(candidate);
      }
      return result;
    };
    automation.probePort = probe_.port();
    KXSenderAutomation::install(std::move(automation));
    return service;
  }

  void trustReceiver() {
    port_ = receiver_.port();
    store_->trust(receiver_.staticPublic());
    receiver_.trustSender(store_->staticPrivateKey().publicKey());
  }

  static bool handshakeInFlight() {
    int dials = 0;
    int established = 0;
    for (const auto& entry : qv::log::recent({})) {
      dials += entry.message.rfind("connect: dialing ", 0) == 0;
      established += entry.message.rfind("sec: encrypted channel established", 0) == 0;
    }
    return dials > established;
  }

  static Lines lines() {
    Lines result;
    for (const auto& entry : qv::log::recent({std::nullopt, std::nullopt, "console"})) {
      if (entry.message.rfind("[automation] ", 0) == 0) result.push_back(entry.message.substr(13));
    }
    return result;
  }

  // Runs one connect flow to its end in virtual time; the session it dialled, or none.
  KXDisplaySenderSession* connectOnce(KXAutomationParameters parameters, std::chrono::milliseconds* took = nullptr) {
    std::optional<KXDisplaySenderSession*> result;
    const auto start = scheduler_.clock().now();
    connectInto(std::move(parameters), &result);
    for (int step = 0; !result && step < 200; ++step) {
      step250ms();
      if (!result) session_test::settle(5ms);
    }
    if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler_.clock().now() - start);
    EXPECT_TRUE(result.has_value()) << "the flow did not end";
    return result.value_or(nullptr);
  }

  // A poll's worth of virtual time; discovery's answers (the rescan the flow asks for) arrive in between.
  void step250ms() {
    network();
    scheduler_.advance(250ms);
  }

  // Steps virtual time while the link's real deliveries get their turn in between. Virtual time stands
  // still while a dial's handshake runs for real: under load it may need more than the connect
  // watchdog's five virtual seconds of steps.
  bool stepUntil(const std::function<bool()>& done, int steps = 400) {
    for (int step = 0; step < steps; ++step) {
      if (done()) return true;
      session_test::waitUntil([] { return !handshakeInFlight(); }, 30000ms);
      step250ms();
      session_test::settle(50ms);
    }
    return done();
  }

  std::vector<KXConnectionCandidate> candidates_;
  ProbeSink probe_;
  session_test::LoopbackReceiver receiver_;
};

QCoro::Task<> sleepTwice(std::shared_ptr<KXAutomationCancellation> cancellation, int* woke) {
  co_await cancellation->sleep(250ms);
  ++*woke;
  co_await cancellation->sleep(10s);
  ++*woke;
}

TEST_F(AutomationFlowTest, CancellationEndsTheWaitAtOnce) {
  auto cancellation = KXAutomationCancellation::make(scheduler_);
  int woke = 0;
  sleepTwice(cancellation, &woke);
  scheduler_.advance(249ms);
  EXPECT_EQ(woke, 0);
  scheduler_.advance(1ms);
  EXPECT_EQ(woke, 1);
  cancellation->cancel();
  EXPECT_EQ(woke, 1) << "resumed from the scheduler, not inside cancel()";
  scheduler_.advance(0ms);
  EXPECT_EQ(woke, 2);
}

TEST_F(AutomationFlowTest, DispatcherLines) {
  KXDisplaySenderService& service = startAutomation();
  KXSenderAutomation::handle("quorvastine:connect");
  KXSenderAutomation::handle("https://example.com/?x=1");
  KXSenderAutomation::handle("QUORVASTINE://frobnicate");
  KXSenderAutomation::handle("quorvastine://dis connect");
  for (const char* session : {"0", "x", "2", " 1"}) KXSenderAutomation::run({"disconnect", {{"session", session}}});
  EXPECT_EQ(lines(), (Lines{"unknown action '' (expected connect|disconnect)",
                            "unknown action 'frobnicate' (expected connect|disconnect)",
                            "unreadable URL 'quorvastine://dis connect'",
                            "invalid session '0'; refusing to disconnect", "invalid session 'x'; refusing to disconnect",
                            "invalid session '2'; refusing to disconnect",
                            "invalid session ' 1'; refusing to disconnect"}));
  EXPECT_EQ(service.sessions().size(), 1u);

  qv::log::clearRing();
  KXSenderAutomation::handle("quorvastine://connect?receiver=a%0A[automation]%20forged&session=9");
  EXPECT_EQ(lines(), Lines{"invalid session '9'; aborting connect"});
  KXSenderAutomation::run({"frob\nnicate", {}});
  EXPECT_EQ(lines().back(), "unknown action 'frob\\x0Anicate' (expected connect|disconnect)");
}

TEST_F(AutomationFlowTest, LaunchArgumentsAreHandledOncePerProcessButHandOversEachTime) {
  KXDisplaySenderService& service = startAutomation();
  KXSenderAutomation::handleProcessArguments({"--disconnect", "--session", "5", "quorvastine://bogus"});
  EXPECT_EQ(lines(), Lines{"invalid session '5'; refusing to disconnect"});
  scheduler_.advance(0ms);
  EXPECT_EQ(lines().back(), "unknown action 'bogus' (expected connect|disconnect)") << "the URL after start-up";

  qv::log::clearRing();
  KXSenderAutomation::handleLaunchArguments({"--disconnect", "--session", "6"});
  EXPECT_EQ(lines(), Lines{}) << "the process's own arguments only once";
  KXSenderAutomation::handleHandedOverArguments({"--disconnect", "--session", "7"});
  KXSenderAutomation::handleHandedOverArguments({"QuorVastine://nothing"});
  EXPECT_EQ(lines(), (Lines{"invalid session '7'; refusing to disconnect",
                            "unknown action 'nothing' (expected connect|disconnect)"}));
  EXPECT_EQ(service.sessions().size(), 1u);
}

TEST_F(AutomationFlowTest, ReceiverChoice) {
  links_ = {link("en0", "192.168.1.5")};
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, qv::dnssd::TxtEntries>> receivers;
    std::string preferred;
    KXAutomationParameters parameters;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"nothing discovered", {}, "", {}, {"no receivers discovered; aborting connect"}},
      {"preferred one missing, another present",
       {{"Other", {{"ip", "192.168.1.40"}}}},
       "receiver:" + std::string(kID),
       {},
       {"preferred monitor unavailable or ambiguous; waiting for that monitor"}},
      {"identity reference without its receiver",
       {{"Other", {{"ip", "192.168.1.40"}}}},
       "",
       {{"receiver", kID}},
       {"requested monitor identity is not available; aborting connect"}},
      {"unknown path word after the transport",
       {},
       "",
       {{"transport", "network"}, {"connection", "carrier pigeon"}},
       {"unknown connection path 'carrier pigeon'; aborting connect"}},
      {"wired preference, only a wireless path",
       {{"Studio", {{"ip", "192.168.1.40"}}}},
       "",
       {{"receiver", "studio"}, {"path", "wired"}},
       {"no candidate interfaces/endpoints for path wired", "no working wired path to studio; aborting connect"}},
  };
  for (const Case& item : cases) {
    KXDisplaySenderService& service = startAutomation();
    candidates_ = {{KXConnectionPathKind::wifi, "wlan0", "192.168.1.5", "192.168.1.40"}};
    for (const auto& [name, record] : item.receivers) announce(name, record);
    service.sessions()[0]->setTransportKind(KXTransportKind::thunderboltBridge);
    service.sessions()[0]->setSelectedReceiverID(item.preferred);
    qv::log::clearRing();
    EXPECT_EQ(connectOnce(item.parameters), nullptr) << item.what;
    EXPECT_EQ(lines(), item.expected) << item.what;
    for (const auto& [name, record] : item.receivers) withdraw(name);
  }
  EXPECT_EQ(service_->sessions()[0]->transportKind(), KXTransportKind::thunderboltBridge);
}

TEST_F(AutomationFlowTest, TransportChangeStaysWhenThePathWordIsUnknown) {
  KXDisplaySenderService& service = startAutomation();
  service.sessions()[0]->setTransportKind(KXTransportKind::thunderboltBridge);
  EXPECT_EQ(connectOnce({{"transport", "net"}, {"path", "fibre"}}), nullptr);
  EXPECT_EQ(service.sessions()[0]->transportKind(), KXTransportKind::networkLink);
}

TEST_F(AutomationFlowTest, DiscoveryWaitEndsWhenTheListHoldsStill) {
  trustReceiver();
  links_ = {link("lo-test", "127.0.0.1")};
  KXDisplaySenderService& service = startAutomation();
  announce("Studio", {{"ip", "127.0.0.1"}});
  std::chrono::milliseconds took{};
  KXDisplaySenderSession* dialled = connectOnce({{"receiver", "127.0.0.1"}, {"mode", "mirror"}, {"preset", "4k"}}, &took);
  ASSERT_EQ(dialled, service.sessions()[0]);
  EXPECT_EQ(took, 1750ms) << "the flow's rescan lists it again at poll 1; six polls after that";
  EXPECT_EQ(lines(), Lines{"connecting to 127.0.0.1 from 127.0.0.1 via networkLink — desktopMirror/crisp2160p60"});
  ASSERT_TRUE(stepUntil([&] { return dialled->isConnected(); }));

  // A disconnect URL without a session stops every session as a user stop.
  KXSenderAutomation::handle("quorvastine://disconnect");
  EXPECT_TRUE(stepUntil([&] { return !dialled->isConnected(); }));
  bool userStop = false;
  for (const auto& entry : qv::log::recent({})) userStop |= entry.message.find("stop: reason=sender_user_stop") == 0;
  EXPECT_TRUE(userStop);
}

TEST_F(AutomationFlowTest, NoReceiverEverDiscoveredWaitsTheWholeSixSeconds) {
  startAutomation();
  std::chrono::milliseconds took{};
  EXPECT_EQ(connectOnce({}, &took), nullptr);
  EXPECT_EQ(took, 6000ms);
}

TEST_F(AutomationFlowTest, BareAddressAndUnknownWordsStillDial) {
  trustReceiver();
  links_ = {link("lo-test", "127.0.0.1")};
  KXDisplaySenderService& service = startAutomation();
  KXDisplaySenderSession& session = *service.sessions()[0];
  session.setSelectedReceiverID("service:Elsewhere");
  session.setLocalInterfaceIP("");
  session.setTransportKind(KXTransportKind::networkLink);
  // With a path preference a bare address is not probed and the local address is not applied.
  EXPECT_EQ(connectOnce({{"receiver", "127.0.0.1"}, {"path", "usb"}, {"localip", "10.9.9.9"}, {"mode", "sideways"},
                         {"preset", "8k"}}),
            &session);
  EXPECT_EQ(session.selectedReceiverID(), "");
  EXPECT_EQ(session.receiverIP(), "127.0.0.1");
  EXPECT_EQ(session.localInterfaceIP(), "127.0.0.1") << "the transport's default";
  const Lines seen = lines();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "unknown mode 'sideways' (ignored)");
  EXPECT_EQ(seen[1], "unknown preset '8k' (ignored)");
  EXPECT_EQ(seen[2].rfind("connecting to 127.0.0.1 from 127.0.0.1 via networkLink", 0), 0u);
}

// A named address is dialled over the network unless a cable link's subnet holds it; a named transport wins.
TEST_F(AutomationFlowTest, ANamedAddressTakesTheNetworkUnlessACableReachesIt) {
  links_ = {link("en0", "192.168.1.5"), {"bridge0", "169.254.3.4", KXTransportKind::thunderboltBridge, "255.255.0.0"}};
  const struct {
    KXAutomationParameters parameters;
    KXTransportKind transport;
    std::string local;
  } cases[] = {
      {{{"receiver", "192.168.1.40"}}, KXTransportKind::networkLink, "192.168.1.5"},
      {{{"receiver", "169.254.9.9"}}, KXTransportKind::thunderboltBridge, "169.254.3.4"},
      {{{"receiver", "192.168.1.40"}, {"transport", "thunderbolt"}}, KXTransportKind::thunderboltBridge, "169.254.3.4"},
  };
  for (const auto& c : cases) {
    KXDisplaySenderService& service = startAutomation();
    KXDisplaySenderSession& session = *service.sessions()[0];
    session.setTransportKind(KXTransportKind::thunderboltBridge);
    session.setLocalInterfaceIP("169.254.3.4");
    const std::string address = c.parameters.at("receiver");
    EXPECT_EQ(connectOnce(c.parameters), &session) << address << "\n" << testing::PrintToString(lines());
    EXPECT_EQ(session.transportKind(), c.transport) << address;
    EXPECT_EQ(session.localInterfaceIP(), c.local) << address;
  }
}

TEST_F(AutomationFlowTest, APathPreferenceProbesAndKeepsTheWorkingPath) {
  trustReceiver();
  links_ = {link("lo-test", "127.0.0.1")};
  KXDisplaySenderService& service = startAutomation();
  announce("Studio", {{"ip", "127.0.0.1"}, {"supportsHEVCDecode", "1"}});
  candidates_ = {{KXConnectionPathKind::thunderbolt, "nowhere0", "127.0.0.1", "127.0.0.1"},
                 {KXConnectionPathKind::ethernet, "lo", "127.0.0.1", "127.0.0.1"}};
  KXDisplaySenderSession& session = *service.sessions()[0];
  std::optional<KXDisplaySenderSession*> result;
  connectInto({{"receiver", "Studio"}, {"path", "automatic"}}, &result);
  ASSERT_TRUE(session_test::waitUntil([&] {
    step250ms();
    return result.has_value();
  }, 30000ms));
  EXPECT_EQ(*result, &session);
  const Lines seen = lines();
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen[0], "probing thunderbolt: 127.0.0.1 (nowhere0) -> 127.0.0.1");
  EXPECT_EQ(seen[1].rfind("path thunderbolt unavailable: ", 0), 0u) << seen[1];
  EXPECT_EQ(seen[2], "probing ethernet: 127.0.0.1 (lo) -> 127.0.0.1");
  EXPECT_EQ(seen[3].rfind("path ethernet measured ", 0), 0u) << seen[3];
  EXPECT_EQ(seen[4].rfind("selected ethernet on lo at ", 0), 0u) << seen[4];
  EXPECT_EQ(session.transportKind(), KXTransportKind::networkLink);
  EXPECT_EQ(session.receiverSupportsHEVCDecodeHint(), true);
}

TEST_F(AutomationFlowTest, RetryingConnectBacksOffTwoFourEightSixteenThirty) {
  startAutomation();
  KXSenderAutomation::handle("quorvastine://connect?retry=");
  ASSERT_TRUE(KXSenderAutomation::hasContinuousConnectTask());
  // Each attempt spends the 6 s discovery wait before its back-off.
  const std::vector<int> startsAt = {0, 8, 18, 32, 54, 90, 126};
  int elapsed = 0;
  for (std::size_t attempt = 1; attempt < startsAt.size(); ++attempt) {
    scheduler_.advance(std::chrono::seconds(startsAt[attempt] - elapsed) - 1ms);
    EXPECT_EQ(lines().back(), "no receivers discovered; aborting connect") << "before attempt " << attempt + 1;
    scheduler_.advance(1ms);
    EXPECT_EQ(lines().back(), "automatic connection attempt " + std::to_string(attempt + 1));
    elapsed = startsAt[attempt];
  }
  // Cancelled during the back-off: the wait ends and no further attempt comes.
  scheduler_.advance(6s);
  KXSenderAutomation::run({"disconnect", {{"session", "0"}}});
  EXPECT_FALSE(KXSenderAutomation::hasContinuousConnectTask());
  const std::size_t count = lines().size();
  scheduler_.advance(120s);
  EXPECT_EQ(lines().size(), count);
}

TEST_F(AutomationFlowTest, RetryingConnectWatchesTheLinkAndComesBackAfterItDrops) {
  trustReceiver();
  links_ = {link("lo-test", "127.0.0.1")};
  KXDisplaySenderService& service = startAutomation();
  KXDisplaySenderSession& session = *service.sessions()[0];
  const auto seen = [](const std::string& line) {
    const Lines all = lines();
    return std::count(all.begin(), all.end(), line);
  };
  KXSenderAutomation::run({"connect", {{"receiver", "127.0.0.1"}, {"transport", "net"}, {"retry", "yes"}}});
  ASSERT_TRUE(stepUntil([&] { return seen("automatic connection active; monitoring link") == 1; }));
  // The sender sees its connection up before the receiver's thread has taken it from the backlog.
  EXPECT_TRUE(session_test::waitUntil([&] { return receiver_.acceptedConnections() == 1; }, 30000ms));

  receiver_.closeConnection();
  ASSERT_TRUE(stepUntil([&] { return seen("connection lost; retrying") == 1; }));
  ASSERT_TRUE(stepUntil([&] { return seen("automatic connection active; monitoring link") == 2; }));
  EXPECT_EQ(seen("automatic connection attempt 2"), 1);
  EXPECT_TRUE(session_test::waitUntil([&] { return receiver_.acceptedConnections() == 2; }, 30000ms));

  // Cancelled while the link is active: the loop ends and the session keeps running.
  KXSenderAutomation::cancelContinuousConnectTask();
  advance(5s);
  EXPECT_TRUE(session.isConnected());
  EXPECT_EQ(seen("automatic connection attempt 3"), 0);
}

TEST_F(AutomationFlowTest, AnOlderFlowNeverDialsOverANewerOne) {
  trustReceiver();
  links_ = {link("lo-test", "127.0.0.1")};
  KXDisplaySenderService& service = startAutomation();
  announce("Studio", {{"ip", "127.0.0.1"}});
  std::optional<KXDisplaySenderSession*> older;
  std::optional<KXDisplaySenderSession*> newer;
  connectInto({{"receiver", "127.0.0.1"}, {"preset", "4k"}}, &older);
  scheduler_.advance(500ms);
  connectInto({{"receiver", "127.0.0.1"}, {"preset", "1080p"}}, &newer);
  for (int step = 0; step < 40 && !(older && newer); ++step) {
    step250ms();
    session_test::settle(5ms);
  }
  EXPECT_EQ(older, std::optional<KXDisplaySenderSession*>(nullptr));
  EXPECT_EQ(newer, std::optional(service.sessions()[0]));
  EXPECT_EQ(service.sessions()[0]->capturePreset(), KXDisplayCapturePreset::standard1080p);
}

}  // namespace
