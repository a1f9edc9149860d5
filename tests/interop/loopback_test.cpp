// The real receiver program over loopback against the sender's real secure session and receive loop:
// the paired handshake, the display profile, byte-exact heartbeat echoes, teardown, a second session,
// and the refusals before authentication.

#include <gtest/gtest.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/xvfb_server.h"
#include "driver_process.h"
#include "receiver_harness.h"
#include "receiver_process.h"
#include "sender/link/wire/monitor_protocol.h"
#include "sender/link/secure/secure_identity_store.h"
#include "sender/link/secure/secure_receive_loop.h"
#include "sender/link/secure/secure_session.h"
#include "sender/service/types/connection_diagnostics.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string hex(const std::uint8_t* bytes, std::size_t n) {
  std::string out(2 * n + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, n);
  out.pop_back();
  return out;
}

// The sender's connection: every message written whole, in call order.
class SocketTransport : public KZSecureTransport {
 public:
  explicit SocketTransport(int fd) : fd_(fd) {}
  void send(KXBytes frame, Completion done) override { done(write_all(frame)); }
  void sendFinal(KXBytes frame, Completion done) override {
    auto result = frame.empty() ? std::nullopt : write_all(frame);
    shutdown(fd_, SHUT_WR);
    done(result);
  }

 private:
  std::optional<std::string> write_all(const KXBytes& frame) {
    std::lock_guard lock(mutex_);
    std::size_t done = 0;
    while (done < frame.size()) {
      const ssize_t n = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return std::string("write failed");
      done += static_cast<std::size_t>(n);
    }
    return std::nullopt;
  }
  int fd_;
  std::mutex mutex_;
};

struct Delegate : KZSecureReceiveDelegate {
  std::string pairingPIN() const override { return ""; }
  void secureChannelEstablished() override { established = true; }
  bool handleAppPacket(KXMonitorPacketType type, KXBytes payload) override {
    packets.push_back({type, Bytes(payload.begin(), payload.end())});
    return false;
  }
  void endLink(const KZSecureLinkEnding& e) override { ending = e; }

  bool established = false;
  std::vector<std::pair<KXMonitorPacketType, Bytes>> packets;
  std::optional<KZSecureLinkEnding> ending;
};

// One sender connection served by the sender's receive loop on this thread.
class SenderLink {
 public:
  SenderLink(KZSecureIdentityStore& store, int port)
      : fd_(interop::connect_with_retry(port)), transport_(std::make_shared<SocketTransport>(fd_)),
        secure_(store), loop_(secure_, delegate_) {
    secure_.reset();
    loop_.begin(transport_);
  }
  ~SenderLink() {
    secure_.reset();
    if (fd_ >= 0) close(fd_);
  }

  bool connected() const { return fd_ >= 0; }
  Delegate& delegate() { return delegate_; }

  // Reads and hands everything to the receive loop until `done` holds or thirty seconds pass.
  bool serve_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::uint8_t> chunk(KZSecureReceiveLoop::kMaximumReadBytes);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline || !reading_) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = recv(fd_, chunk.data(), chunk.size(), 0);
      const std::span<const std::uint8_t> got(chunk.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
      std::optional<KZSecureReadError> error;
      if (n < 0) error = KZSecureReadError{"POSIX", errno, "read failed"};
      reading_ = loop_.readCompleted(transport_, got, n == 0, error);
    }
    return true;
  }

  void send(KXMonitorPacketType type, const Bytes& payload) {
    secure_.sendPlainFramedPacket(KXMonitorProtocol::makePacket(type, payload), transport_,
                                  [](std::optional<KZSecureSendError> error) { EXPECT_FALSE(error); });
  }
  void send_teardown(const std::string& json) {
    secure_.sendTeardownAndReset(KXMonitorProtocol::makePacket(KXMonitorPacketType::teardown, Bytes(json.begin(), json.end())),
                                 transport_, [](std::optional<KZSecureSendError>) {});
  }
  std::optional<Bytes> packet(KXMonitorPacketType type, std::size_t index = 0) {
    std::size_t seen = 0;
    for (const auto& [t, payload] : delegate_.packets) {
      if (t == type && seen++ == index) return payload;
    }
    return std::nullopt;
  }

 private:
  int fd_;
  std::shared_ptr<SocketTransport> transport_;
  Delegate delegate_;
  KZSecureSession secure_;
  KZSecureReceiveLoop loop_;
  bool reading_ = true;
};

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    // The receiver's identity and trust list, prepared so that both sides already trust each other.
    std::uint8_t receiver_private[32], receiver_public[32];
    randombytes_buf(receiver_private, sizeof receiver_private);
    crypto_scalarmult_base(receiver_public, receiver_private);
    fs::create_directories(sec_dir());
    std::ofstream(sec_dir() / "receiver_identity.key") << hex(receiver_private, 32) << "\n";
    const auto& sender_public = sender_store.staticPrivateKey().publicKey();
    std::ofstream(sec_dir() / "trusted_peers.txt") << hex(sender_public.data(), 32) << "\n";
    fs::permissions(sec_dir() / "receiver_identity.key", fs::perms(0600));
    sender_store.trust(std::span(receiver_public, 32));
    start_receiver();
  }

  // The first start takes a port the system gives it (a port picked beforehand may be taken by then, and the
  // receiver refuses a port in use); a restart comes back on the same one.
  void start_receiver() {
    process.emplace(folder.path() / "receiver",
                    std::vector<std::string>{"--windowed", "--sec-dir", sec_dir().string(), "--port", std::to_string(port)});
    if (port == 0) port = process->listening_port();
  }

  fs::path sec_dir() const { return folder.path() / "sec"; }
  // The data home of a real sender (the session driver) whose identity is sender_store's.
  fs::path sender_data_home() const { return folder.path() / "sender-data"; }

  qvtest::TempFolder folder;
  KZSecureIdentityStore sender_store{sender_data_home() / "Quorvastine"};
  int port = 0;
  std::optional<interop::ReceiverProcess> process;
};

TEST_F(Loopback, PairedSessionProfileHeartbeatsTeardownAndNextSession) {
  {
    SenderLink link(sender_store, port);
    ASSERT_TRUE(link.connected());
    ASSERT_TRUE(link.serve_until([&] { return link.delegate().established; })) << process->stderr_text();
    ASSERT_TRUE(link.serve_until([&] { return link.packet(KXMonitorPacketType::displayProfile).has_value(); }));
    const auto profile = nlohmann::json::parse(*link.packet(KXMonitorPacketType::displayProfile));
    EXPECT_GT(profile["panelWidth"].get<int>(), 0);
    EXPECT_EQ(profile["refreshRate"], 60);

    const std::string hello = R"({"senderName":"Interop","uiLanguage":"fr","captureWidth":2560,"captureHeight":1440})";
    link.send(KXMonitorPacketType::sessionHello, Bytes(hello.begin(), hello.end()));
    const std::vector<Bytes> beats = {Bytes{'{', '}'}, Bytes{0x00, 0xFF, 0x7F, 0x0A}, Bytes(70000, 0x5A), Bytes{}};
    for (std::size_t i = 0; i < beats.size(); ++i) {
      link.send(KXMonitorPacketType::heartbeat, beats[i]);
      ASSERT_TRUE(link.serve_until([&] { return link.packet(KXMonitorPacketType::heartbeat, i).has_value(); }));
      EXPECT_EQ(*link.packet(KXMonitorPacketType::heartbeat, i), beats[i]) << "beat " << i;
    }

    link.send_teardown(R"({"reason":"sender_quit"})");
    ASSERT_TRUE(link.serve_until([&] { return link.delegate().ending.has_value(); }));
    EXPECT_EQ(link.delegate().ending->status, KZSecureLinkEnding::Status::receiverClosed);
  }
  const std::string log = process->stderr_text();
  EXPECT_NE(log.find("[sec] paired peer authenticated"), std::string::npos) << log;
  EXPECT_NE(log.find("[main] hello from sender"), std::string::npos);
  EXPECT_NE(log.find("[main] teardown requested by sender reason=sender_quit"), std::string::npos);
  EXPECT_NE(log.find("[connection] session_closed"), std::string::npos);

  // The receiver is idle again and serves the next session.
  SenderLink again(sender_store, port);
  ASSERT_TRUE(again.serve_until([&] { return again.delegate().established; })) << process->stderr_text();
  EXPECT_TRUE(again.serve_until([&] { return again.packet(KXMonitorPacketType::displayProfile).has_value(); }));

  EXPECT_EQ(process->stop(), 0);
  EXPECT_NE(process->stderr_text().find("[main] bye"), std::string::npos);
  EXPECT_NE(process->stdout_text().find("KXReceiver: encrypted transport active"), std::string::npos);
}

// A real sender session with the automatic reconnect: the receiver dies mid-session without a word and
// comes back on the same port with the same identity; the session is back within the back-off.
TEST_F(Loopback, TheSessionComesBackAfterTheReceiverIsKilledAndRestarted) {
  const auto received_profile = [](const nlohmann::json& line) {
    return line["event"] == "received" && line["type"] == "0x11";
  };
  // The sender's displays live on an X server of its own.
  std::string error;
  const auto screen = qv::test::XvfbServer::start({1920, 1080, 24, {}}, &error);
  ASSERT_TRUE(screen) << error;
  const qv::test::ScopedDisplayVariable display(screen->display());
  interop::DriverProcess driver(sender_data_home(), {"--host", "127.0.0.1", "--port", std::to_string(port),
                                                     "--local-ip", "127.0.0.1", "--auto-reconnect"});
  ASSERT_TRUE(driver.waitForLine(received_profile, std::chrono::seconds(30))) << process->stderr_text();

  process->kill();
  // The first reconnect, 2 s after the drop, finds no receiver; the session keeps trying.
  ASSERT_TRUE(driver.waitForLine(
      [](const nlohmann::json& line) {
        return line["event"] == "status" && line["key"] == "sender.status.connection_failed";
      },
      std::chrono::seconds(30)));
  start_receiver();
  // The next dials come 4, 12 and 28 s later: one of them finds the receiver even on a busy machine.
  ASSERT_TRUE(driver.waitForLine(received_profile, std::chrono::seconds(45))) << process->stderr_text();
}

TEST_F(Loopback, PlainApplicationPacketBeforeAuthenticationIsRefused) {
  const int fd = interop::connect_with_retry(port);
  ASSERT_GE(fd, 0);
  const KXBytes plain = KXMonitorProtocol::makePacket(KXMonitorPacketType::sessionHello, Bytes{'{', '}'});
  ASSERT_EQ(::send(fd, plain.data(), plain.size(), MSG_NOSIGNAL), static_cast<ssize_t>(plain.size()));
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  Bytes received;
  std::uint8_t buf[4096];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) received.insert(received.end(), buf, buf + n);
  close(fd);
  // The secure hello (58 bytes), then the reject, then the end of the stream.
  ASSERT_GE(received.size(), 63u);
  EXPECT_EQ(received[4], 0x01);
  const Bytes reject(received.begin() + 63, received.end());
  const std::string reason = "{\"reason\":\"encryption_required\"}";
  ASSERT_EQ(reject.size(), 5 + reason.size());
  EXPECT_EQ(reject[4], 0x04);
  EXPECT_EQ(std::string(reject.begin() + 5, reject.end()), reason);
}

TEST(ReceiverProgram, PermissionStatusPrintsOneLineAndTouchesNothing) {
  qvtest::TempFolder folder;
  interop::ReceiverProcess process(folder.path() / "home", {"--permission-status", "--windowed"});
  EXPECT_EQ(process.wait(), 0);
  EXPECT_EQ(process.stdout_text(), "KX_PERMISSION_STATUS:screen_recording=0:accessibility=0:input_monitoring=0\n");
  EXPECT_FALSE(fs::exists(folder.path() / "home" / "data"));
  EXPECT_FALSE(fs::exists(folder.path() / "home" / "config"));
}

}  // namespace

namespace {

TEST_F(Loopback, APathProbeOf16MiBIsTakenAndTheReceiverStaysUp) {
  const int first = interop::connect_with_retry(port);  // the receiver listens
  ASSERT_GE(first, 0);
  ::close(first);
  const KXConnectionCandidate candidate{KXConnectionPathKind::ethernet, "lo", "127.0.0.1", "127.0.0.1"};
  KXConnectionMeasurement measured;
  try {
    measured = KXConnectionDiagnostics::probe(candidate, static_cast<std::uint16_t>(port), 16 * 1024 * 1024,
                                              std::chrono::seconds(30));
  } catch (const KXConnectionProbeError& error) {
    FAIL() << error.description() << "\n" << process->stderr_text();
  }
  EXPECT_GT(measured.throughputGbps, 0);

  SenderLink link(sender_store, port);
  ASSERT_TRUE(link.connected());
  EXPECT_TRUE(link.serve_until([&] { return link.delegate().established; })) << process->stderr_text();
}

}  // namespace
