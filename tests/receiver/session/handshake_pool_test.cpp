// Unauthenticated connections served side by side: slow clients cannot keep a sender out, the limits per
// address and in total hold, and a running session makes new connections wait.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "receiver/link/listener.h"
#include "receiver/session/handshake_pool.h"
#include "receiver_harness.h"
#include "session_steps.h"

namespace {

using qvtest::Bytes;
using qvtest::ReceiverHarness;
using qvtest::SenderPeer;

// A client socket bound to its own loopback address, reading whatever the receiver sends.
class RawPeer {
 public:
  RawPeer(const char* address, int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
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
  // The receiver's secure hello (type 0x01) is the first frame.
  bool got_hello() const { return received_.size() >= 5 && received_[4] == 0x01; }
  bool eof() const { return eof_; }
  bool silent() const { return received_.empty() && !eof_; }

 private:
  int fd_;
  Bytes received_;
  bool eof_ = false;
};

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
  auto early = peer("127.0.0.2");
  ASSERT_TRUE(pump_until_all({early.get()}, &RawPeer::got_hello));
  r.now() += 6000;
  auto late = peer("127.0.0.3");
  ASSERT_TRUE(pump_until_all({late.get()}, &RawPeer::got_hello));
  r.now() += 4000;
  EXPECT_TRUE(pump_until_all({early.get()}, &RawPeer::eof));
  late->read_available();
  EXPECT_FALSE(late->eof());
  r.now() += 6000;
  EXPECT_TRUE(pump_until_all({late.get()}, &RawPeer::eof));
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
