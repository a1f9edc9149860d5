#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "sender/service/types/connection_diagnostics.h"
#include "tests/support/peer_wait.h"

namespace {

using Error = KXConnectionProbeError;
using namespace std::chrono_literals;

// A loopback listener on a port the system picks.
class Listener {
 public:
  explicit Listener(int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Reads frames until the peer closes; returns each frame's (type, payload size) after checking the filler.
std::vector<std::pair<int, std::size_t>> readFrames(int listener) {
  const int fd = qv::test::acceptWithin(listener);
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  if (fd < 0) return {};
  for (ssize_t n; (n = qv::test::readWithin(fd, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  ::close(fd);
  std::vector<std::pair<int, std::size_t>> frames;
  for (std::size_t at = 0; at + 5 <= bytes.size();) {
    const std::size_t length = (std::size_t(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    const auto payload = bytes.begin() + at + 5;
    EXPECT_TRUE(std::all_of(payload, payload + (length - 1), [](std::uint8_t b) { return b == 0xA5; }));
    frames.emplace_back(bytes[at + 4], length - 1);
    at += 4 + length;
  }
  return frames;
}

KXConnectionCandidate loopback() { return {KXConnectionPathKind::ethernet, "lo", "127.0.0.1", "127.0.0.1"}; }

TEST(ConnectionProbe, SendsFillerInFullChunksAndOneShortOne) {
  Listener listener;
  std::vector<std::pair<int, std::size_t>> frames;
  std::thread reader([&] { frames = readFrames(listener.fd()); });
  const auto measurement = KXConnectionDiagnostics::probe(loopback(), listener.port(), 300000, 30s);
  reader.join();
  EXPECT_EQ(frames, (std::vector<std::pair<int, std::size_t>>{{0x40, 262144}, {0x40, 37856}}));
  EXPECT_EQ(measurement.candidate, loopback());
  EXPECT_GT(measurement.throughputGbps, 0);
  EXPECT_GE(measurement.connectLatencyMilliseconds, 0);
}

// As the receiver does: it greets first, reads slowly, and closes once the sender has shut its side. The
// probe returns only after that, and its early close never resets the link under unread greeting bytes.
TEST(ConnectionProbe, LastsUntilTheReceiverHasReadEveryByte) {
  constexpr std::int64_t kPayload = 4 << 20;
  constexpr std::int64_t kOnWire = kPayload + 16 * 5;  // 16 frames of 256 KiB, 5 header bytes each
  Listener listener;
  std::atomic<std::int64_t> received{0};
  std::atomic<bool> reset{false};
  std::thread receiver([&] {
    const int fd = qv::test::acceptWithin(listener.fd());
    if (fd < 0) return;
    const std::string greeting(64, 'g');
    ::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
    std::uint8_t chunk[16384];
    for (ssize_t n; (n = qv::test::readWithin(fd, chunk, sizeof chunk)) != 0;) {
      if (n < 0) {
        reset = true;
        break;
      }
      received += n;
      std::this_thread::sleep_for(100us);
    }
    ::close(fd);
  });
  KXConnectionDiagnostics::probe(loopback(), listener.port(), kPayload, 30s);
  EXPECT_EQ(received.load(), kOnWire);
  receiver.join();
  EXPECT_FALSE(reset.load());
  EXPECT_EQ(received.load(), kOnWire);
}

TEST(ConnectionProbe, Failures) {
  auto unknown = loopback();
  unknown.localInterfaceName = "qv-nosuch0";
  try {
    KXConnectionDiagnostics::probe(unknown, 1, 10, 30s);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::interfaceUnavailable);
    EXPECT_STREQ(e.what(), "Interface unavailable: qv-nosuch0");
  }
  auto invalid = loopback();
  invalid.receiverIP = "127.0.0.300";
  Listener closed;
  const std::uint16_t port = closed.port();
  closed.close();
  const std::pair<KXConnectionCandidate, std::string> rows[] = {
      {invalid, "Invalid IPv4 address: 127.0.0.300"},
      {loopback(), "connect: Connection refused"},
  };
  for (const auto& [candidate, message] : rows) {
    try {
      KXConnectionDiagnostics::probe(candidate, port, 10, 30s);
      ADD_FAILURE() << message;
    } catch (const Error& e) {
      EXPECT_EQ(e.description(), message);
    }
  }
}

TEST(ConnectionProbe, ListenerThatNeverReadsTimesOut) {
  Listener stalled(4096);
  try {
    KXConnectionDiagnostics::probe(loopback(), stalled.port(), 1 << 30, 1s);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::timeout);
    EXPECT_STREQ(e.what(), "Connection-path probe timed out");
  }
}

}  // namespace
