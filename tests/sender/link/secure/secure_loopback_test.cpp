// The secure channel over a real TCP connection on the loopback interface, against the receiver peer
// serving the other end from its own thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "tests/sender/link/support/secure_test_link.h"
#include "tests/support/peer_wait.h"

namespace {

using namespace secure_test;

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

class SocketTransport : public KZSecureTransport {
 public:
  explicit SocketTransport(int fd) : fd_(fd) {}
  void send(KXBytes frame, Completion done) override { done(write(frame, false)); }
  void sendFinal(KXBytes frame, Completion done) override { done(write(frame, true)); }

 private:
  std::optional<std::string> write(const KXBytes& frame, bool final) {
    std::lock_guard lock(mutex_);
    if (!writeAll(fd_, frame.data(), frame.size())) return std::string(std::strerror(errno));
    if (final) ::shutdown(fd_, SHUT_WR);
    return std::nullopt;
  }
  std::mutex mutex_;
  int fd_;
};

// Reads the sender's socket on a thread; the test's thread takes the reads one by one, like the main actor.
class Reader {
 public:
  struct Read {
    Bytes chunk;
    bool eof;
    std::optional<KZSecureReadError> error;
  };
  explicit Reader(int fd) : thread_([this, fd] { run(fd); }) {}
  ~Reader() { thread_.join(); }
  Read next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !reads_.empty(); });
    Read read = std::move(reads_.front());
    reads_.pop_front();
    return read;
  }

 private:
  void run(int fd) {
    for (;;) {
      Bytes buffer(KZSecureReceiveLoop::kMaximumReadBytes);
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      Read read;
      if (n > 0) buffer.resize(static_cast<std::size_t>(n)), read.chunk = std::move(buffer);
      read.eof = n == 0;
      if (n < 0) read.error = KZSecureReadError{"POSIX", errno, std::strerror(errno)};
      const bool last = n <= 0;
      {
        std::lock_guard lock(mutex_);
        reads_.push_back(std::move(read));
      }
      ready_.notify_one();
      if (last) return;
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Read> reads_;
  std::thread thread_;
};

// The receiver's end: accepts one connection, says hello, answers the handshake, records what it opens,
// and after establishment sends `afterEstablished` sealed. Ends at the sender's end of stream.
struct ReceiverEnd {
  ReceiverPeer& receiver;
  std::vector<std::pair<std::uint8_t, Bytes>> afterEstablished;
  bool sawEof = false;

  void serve(int listener) {
    const int fd = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(fd, 0);
    receiver.received.clear();
    const Bytes hello = receiver.hello();
    writeAll(fd, hello.data(), hello.size());
    Bytes stream;
    bool greeted = false;
    for (;;) {
      std::uint8_t buffer[65536];
      const ssize_t n = qv::test::readWithin(fd, buffer, sizeof buffer);
      if (n <= 0) {
        sawEof = n == 0;
        break;
      }
      stream.insert(stream.end(), buffer, buffer + n);
      for (const auto& frame : takeFrames(stream)) {
        for (const auto& answer : receiver.handle(frame)) writeAll(fd, answer.data(), answer.size());
        if (receiver.state() == ReceiverPeer::State::established && !greeted) {
          greeted = true;
          for (const auto& [type, payload] : afterEstablished) {
            const Bytes sealed = receiver.seal(type, payload);
            writeAll(fd, sealed.data(), sealed.size());
          }
        }
      }
      if (!receiver.rejectsSent.empty()) break;
    }
    ::close(fd);
  }
};

class LoopbackLink : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener_, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  void TearDown() override { ::close(listener_); }

  int dial() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  // Runs one connection: the handshake, `whileEstablished` once the channel stands, then the teardown.
  void runConnection(ReceiverEnd& end, const std::function<void(std::shared_ptr<KZSecureTransport>)>& whileEstablished,
                     std::size_t expectedPackets) {
    std::thread receiverThread([&] { end.serve(listener_); });
    const int fd = dial();
    auto transport = std::make_shared<SocketTransport>(fd);
    {
      Reader reader(fd);
      secure.reset();
      loop.begin(transport);
      bool tornDown = false;
      for (;;) {
        Reader::Read read = reader.next();
        if (!loop.readCompleted(transport, read.chunk, read.eof, read.error)) break;
        if (!tornDown && delegate.established > 0 && delegate.packets.size() >= expectedPackets) {
          tornDown = true;
          whileEstablished(transport);
          std::promise<std::optional<KZSecureSendError>> done;
          secure.sendTeardownAndReset(makeBytes(frame(0x31, ascii("{\"reason\":\"sender_internal_stop\"}"))), transport,
                                      [&](auto error) { done.set_value(error); });
          EXPECT_FALSE(done.get_future().get().has_value());
        }
      }
      loop.end();
      ::shutdown(fd, SHUT_RDWR);
    }
    receiverThread.join();
    ::close(fd);
  }

  std::optional<KZSecureSendError> send(std::shared_ptr<KZSecureTransport> over, const Bytes& bytes) {
    std::promise<std::optional<KZSecureSendError>> done;
    secure.sendPlainFramedPacket(makeBytes(bytes), std::move(over), [&](auto error) { done.set_value(error); });
    return done.get_future().get();
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  TemporaryStore temporary;
  KZSecureSession secure{temporary.store()};
  RecordingDelegate delegate;
  KZSecureReceiveLoop loop{secure, delegate};
  ReceiverPeer receiver;
};

TEST_F(LoopbackLink, PinPairingThenAPairedReconnectCarryFramesBothWays) {
  delegate.pin = "123456";
  ReceiverEnd first{receiver, {{0x11, ascii("{\"width\":1920}")}, {0x30, ascii("{\"seq\":1}")}}};
  const Bytes video(300000, 0xa5);
  runConnection(first, [&](std::shared_ptr<KZSecureTransport> over) {
    EXPECT_FALSE(send(over, frame(0x10, ascii("{\"name\":\"sender\"}"))).has_value());
    EXPECT_FALSE(send(over, frame(0x21, video)).has_value());
  }, 2);

  EXPECT_EQ(delegate.established, 1);
  ASSERT_EQ(delegate.packets.size(), 2u);
  EXPECT_EQ(delegate.packets[0].type, 0x11);
  EXPECT_EQ(delegate.packets[1].payload, ascii("{\"seq\":1}"));
  ASSERT_EQ(receiver.received.size(), 3u);
  EXPECT_EQ(receiver.received[0].type, 0x10);
  EXPECT_EQ(receiver.received[1].payload, video);
  EXPECT_EQ(receiver.received[2].type, 0x31);  // the teardown is the last envelope
  EXPECT_TRUE(first.sawEof);
  EXPECT_TRUE(temporary.store().isTrusted(receiver.staticPublic));
  EXPECT_EQ(delegate.pin, "");

  delegate.packets.clear();
  ReceiverEnd second{receiver, {{0x30, ascii("{\"seq\":2}")}}};
  runConnection(second, [&](std::shared_ptr<KZSecureTransport> over) {
    EXPECT_FALSE(send(over, frame(0x30, ascii("{\"seq\":2}"))).has_value());
  }, 1);
  EXPECT_EQ(delegate.established, 2);
  ASSERT_EQ(receiver.received.size(), 2u);
  EXPECT_EQ(receiver.received[1].type, 0x31);
  EXPECT_TRUE(second.sawEof);
  // Each connection ended when the receiver closed its side after the teardown.
  ASSERT_EQ(delegate.endings.size(), 2u);
  for (const auto& ending : delegate.endings) {
    EXPECT_EQ(ending.status, KZSecureLinkEnding::Status::receiverClosed);
    EXPECT_TRUE(ending.scheduleReconnect);
  }
}

TEST_F(LoopbackLink, WrongPinEndsTheLinkBeforeAnyConfirmation) {
  delegate.pin = "111111";
  ReceiverEnd end{receiver, {}};
  runConnection(end, [](std::shared_ptr<KZSecureTransport>) {}, 0);
  ASSERT_FALSE(delegate.endings.empty());
  EXPECT_EQ(delegate.endings[0].detail, "Incorrect 6-digit pairing PIN");
  EXPECT_TRUE(delegate.endings[0].clearPairingPIN);
  EXPECT_TRUE(delegate.endings[0].requirePairing);
  EXPECT_EQ(receiver.state(), ReceiverPeer::State::awaitingConfirm);
  EXPECT_FALSE(receiver.trusts(temporary.senderStaticPublic()));
}

}  // namespace
