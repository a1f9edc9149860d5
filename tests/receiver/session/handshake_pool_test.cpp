// Unauthenticated connections served side by side: slow clients cannot keep a sender out, the limits per
// address and in total hold, and a running session makes new connections wait.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "receiver/link/listener.h"
#include "receiver/log/log.h"
#include "receiver/secure/sec_store.h"
#include "receiver/session/handshake_pool.h"
#include "receiver_harness.h"
#include "session_steps.h"

namespace {

using qvtest::Bytes;
using qvtest::ReceiverHarness;
using qvtest::SenderPeer;

// A client socket bound to its own loopback address, reading whatever the receiver sends. It connects
// without blocking, so a full backlog shows as silence rather than a hang.
class RawPeer {
 public:
  RawPeer(const char* address, int port) : address_(address), fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    const int rc = connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
    EXPECT_TRUE(rc == 0 || errno == EINPROGRESS) << std::strerror(errno);
  }
  ~RawPeer() { close(fd_); }

  void read_available() {
    std::uint8_t buf[4096];
    for (;;) {
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        received_.insert(received_.end(), buf, buf + n);
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) eof_ = true;
      return;
    }
  }
  void send_bytes(const Bytes& bytes) {
    EXPECT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // The next whole frame received and not taken yet.
  std::optional<qvtest::Frame> take_frame() {
    if (received_.size() < 5) return std::nullopt;
    const std::size_t len = std::size_t{received_[0]} << 24 | std::size_t{received_[1]} << 16 |
                            std::size_t{received_[2]} << 8 | received_[3];
    if (received_.size() < len + 4) return std::nullopt;
    qvtest::Frame frame{received_[4], Bytes(received_.begin() + 5, received_.begin() + 4 + len)};
    received_.erase(received_.begin(), received_.begin() + 4 + len);
    return frame;
  }
  // The receiver's secure hello (type 0x01) is the first frame.
  bool got_hello() const { return received_.size() >= 5 && received_[4] == 0x01; }
  bool eof() const { return eof_; }
  bool silent() const { return received_.empty() && !eof_; }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  int fd_;
  Bytes received_;
  bool eof_ = false;
};

// Idle connections that say nothing, each opened again as soon as the receiver closes it.
class Flood {
 public:
  Flood(const std::vector<std::string>& addresses, int per_address, int port) : port_(port) {
    for (const std::string& address : addresses)
      for (int i = 0; i < per_address; ++i) peers_.push_back(std::make_unique<RawPeer>(address.c_str(), port));
  }
  void reopen_closed() {
    for (auto& peer : peers_) {
      peer->read_available();
      if (!peer->eof()) continue;
      peer = std::make_unique<RawPeer>(peer->address().c_str(), port_);
      ++reopened_;
    }
  }
  int reopened() const { return reopened_; }

 private:
  int port_;
  std::vector<std::unique_ptr<RawPeer>> peers_;
  int reopened_ = 0;
};

std::vector<std::string> loopback_addresses(int count) {
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) addresses.push_back("127.0.0." + std::to_string(2 + i));
  return addresses;
}

class HandshakePool : public ::testing::Test {
 protected:
  std::unique_ptr<RawPeer> peer(const char* address) {
    return std::make_unique<RawPeer>(address, kx_listener_local_port(r.ctx().link.listen_fd));
  }
  bool pump_until_all(const std::vector<RawPeer*>& peers, bool (RawPeer::*state)() const) {
    return r.pump_until([&] {
      for (RawPeer* p : peers) {
        p->read_available();
        if (!(p->*state)()) return false;
      }
      return true;
    });
  }

  ReceiverHarness r;
};

TEST_F(HandshakePool, SilentClientsDoNotKeepASenderOut) {
  auto first = peer("127.0.0.2");
  auto second = peer("127.0.0.3");
  ASSERT_TRUE(pump_until_all({first.get(), second.get()}, &RawPeer::got_hello));

  SenderPeer sender;
  ASSERT_TRUE(qvtest::trusted_handshake(r, sender));
  EXPECT_TRUE(pump_until_all({first.get(), second.get()}, &RawPeer::eof)) << "the others are closed";
  EXPECT_EQ(kx_handshake_pool_count(&r.ctx()), 1u);
}

TEST_F(HandshakePool, AddressAndTotalLimits) {
  std::vector<std::unique_ptr<RawPeer>> peers;
  peers.push_back(peer("127.0.0.2"));
  peers.push_back(peer("127.0.0.2"));
  ASSERT_TRUE(pump_until_all({peers[0].get(), peers[1].get()}, &RawPeer::got_hello));
  auto third_from_same = peer("127.0.0.2");
  EXPECT_TRUE(pump_until_all({third_from_same.get()}, &RawPeer::eof));

  for (const char* address : {"127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4", "127.0.0.5", "127.0.0.5"})
    peers.push_back(peer(address));
  std::vector<RawPeer*> served;
  for (auto& p : peers) served.push_back(p.get());
  ASSERT_TRUE(pump_until_all(served, &RawPeer::got_hello));
  EXPECT_EQ(kx_handshake_pool_count(&r.ctx()), KX_PREAUTH_MAX_CONNECTIONS);

  auto ninth = peer("127.0.0.6");
  r.pump_for(20);
  ninth->read_available();
  EXPECT_TRUE(ninth->silent()) << "waits in the backlog";

  peers[3].reset();
  EXPECT_TRUE(pump_until_all({ninth.get()}, &RawPeer::got_hello));
}

TEST_F(HandshakePool, EachConnectionMeetsItsOwnDeadline) {
  const Bytes frame_begun = {0x00};  // not silent, and no handshake message
  auto early = peer("127.0.0.2");
  ASSERT_TRUE(pump_until_all({early.get()}, &RawPeer::got_hello));
  early->send_bytes(frame_begun);
  r.now() += 6000;
  auto late = peer("127.0.0.3");
  ASSERT_TRUE(pump_until_all({late.get()}, &RawPeer::got_hello));
  late->send_bytes(frame_begun);
  r.now() += 4000;
  EXPECT_TRUE(pump_until_all({early.get()}, &RawPeer::eof));
  late->read_available();
  EXPECT_FALSE(late->eof());
  r.now() += 6000;
  EXPECT_TRUE(pump_until_all({late.get()}, &RawPeer::eof));
}

// Eight connections from four addresses, accepted a millisecond apart. The first has just sent part of a
// frame; the second answered the hello at once in PIN mode, a handshake message, and idled since.
TEST(HandshakePoolEviction, AFullPoolClosesTheConnectionIdleLongestWithoutAHandshakeMessage) {
  struct Case {
    const char* newcomer;
    std::size_t closed;
  };
  const Case cases[] = {
      {"127.0.0.9", 2},  // the idlest of all
      {"127.0.0.5", 6},  // its address is at the limit: the idlest of that address
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newcomer);
    ReceiverHarness r;
    const int port = kx_listener_local_port(r.ctx().link.listen_fd);
    const auto addresses = loopback_addresses(4);
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (std::size_t i = 0; i < KX_PREAUTH_MAX_CONNECTIONS; ++i) {
      peers.push_back(std::make_unique<RawPeer>(addresses[i / 2].c_str(), port));
      std::optional<qvtest::Frame> hello;
      ASSERT_TRUE(r.pump_until([&] {
        peers.back()->read_available();
        return (hello = peers.back()->take_frame()).has_value();
      }));
      if (i == 1) {
        SenderPeer guesser;
        peers[1]->send_bytes(qvtest::make_frame(0x02, guesser.reply(hello->payload, "123456")));
      }
      r.now() += 1;
    }
    r.now() += KX_PREAUTH_EVICT_AFTER_MS;
    peers[0]->send_bytes({0x00});
    r.pump_for(2);

    RawPeer newcomer(c.newcomer, port);
    ASSERT_TRUE(r.pump_until([&] {
      newcomer.read_available();
      return newcomer.got_hello();
    }));
    r.pump_for(2);
    for (std::size_t i = 0; i < peers.size(); ++i) {
      peers[i]->read_available();
      EXPECT_EQ(peers[i]->eof(), i == c.closed) << "connection " << i;
    }
  }
}

// A trusted sender arrives while idle connections, opened again as soon as they are closed, fill the pool.
// The receiver's clock moves a millisecond a pass, except while the sender's answer is on its way, so the
// outcome does not hang on how fast this machine is.
TEST(HandshakePoolFlood, ATrustedSenderGetsInWithinFiveSeconds) {
  struct Case {
    int addresses;
    int per_address;
    const char* sender_address;
  };
  const Case cases[] = {
      {8, 2, "127.0.0.1"},
      {8, 2, "127.0.0.2"},  // two of the flood share the sender's address
      {1, 2, "127.0.0.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.addresses) + " x " + std::to_string(c.per_address) + ", sender on " +
                 c.sender_address);
    ReceiverHarness r;
    const int port = kx_listener_local_port(r.ctx().link.listen_fd);
    Flood flood(loopback_addresses(c.addresses), c.per_address, port);
    for (int i = 0; i < 500; ++i) {
      r.pass();
      flood.reopen_closed();
      r.now() += 1;
    }

    SenderPeer sender;
    ASSERT_EQ(kx_sec_store_trust_peer(&r.ctx().sec.store, sender.public_key()), 0);
    const std::uint64_t start_ms = r.now();
    RawPeer link(c.sender_address, port);
    bool answered = false, in = false;
    const auto hang_guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!in && !link.eof() && std::chrono::steady_clock::now() < hang_guard) {
      r.pass();
      flood.reopen_closed();
      link.read_available();
      if (auto frame = link.take_frame()) {
        if (!answered && frame->type == 0x01) {
          link.send_bytes(qvtest::make_frame(0x02, sender.reply(frame->payload)));
          answered = true;
        } else {
          Bytes confirm;
          in = frame->type == 0x03 && sender.challenge(frame->payload, &confirm);
          ASSERT_TRUE(in) << "frame type " << int{frame->type};
        }
      }
      if (!answered) r.now() += 1;
    }
    ASSERT_TRUE(in) << "closed: " << link.eof();
    EXPECT_LT(r.now() - start_ms, 5000u);
    r.pump_for(2);
    EXPECT_EQ(r.ctx().sec.session.state, KX_SEC_ESTABLISHED);
    EXPECT_EQ(kx_handshake_pool_count(&r.ctx()), 1u);
  }
}

// Sixteen idle connections from eight addresses, opened again as they are closed, for 1.5 seconds: the
// receiver writes one line a second about them at most, and no line of its own for each.
TEST(HandshakePoolFlood, RefusalsAreLoggedOnceASecondWithACount) {
  ReceiverHarness r;
  const int port = kx_listener_local_port(r.ctx().link.listen_fd);
  Flood flood(loopback_addresses(8), 2, port);
  for (int i = 0; i < 1600; ++i) {
    if (i == 100) qv::log::clearRing();  // from the steady flood on
    r.pass();
    flood.reopen_closed();
    r.now() += 1;
  }
  r.pass();
  flood.reopen_closed();
  std::size_t lines = 0;
  long long refused = 0;
  qv::log::Query receiver_lines;
  receiver_lines.subsystem = KX_LOG_SUBSYSTEM;
  for (const auto& entry : qv::log::recent(receiver_lines)) {
    ++lines;
    ASSERT_EQ(entry.message.rfind("refused ", 0), 0u) << entry.message;
    refused += std::stoll(entry.message.substr(8));
  }
  EXPECT_LE(lines, 2u);
  EXPECT_GT(flood.reopened(), 16);
  EXPECT_GT(refused, 0);
  EXPECT_LE(refused, flood.reopened());
}

TEST_F(HandshakePool, NewConnectionsWaitWhileASessionRuns) {
  SenderPeer sender;
  ASSERT_TRUE(qvtest::trusted_handshake(r, sender));

  auto waiting = peer("127.0.0.2");
  r.pump_for(20);
  waiting->read_available();
  EXPECT_TRUE(waiting->silent());

  r.send(sender.seal(0x31, std::string("{\"reason\":\"sender_quit\"}")));
  ASSERT_TRUE(r.closed_by_receiver());
  EXPECT_TRUE(pump_until_all({waiting.get()}, &RawPeer::got_hello));
}

}  // namespace
