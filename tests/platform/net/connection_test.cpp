#include "platform/net/connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/peer_wait.h"

namespace qv::net {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 with an accepted peer.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (peer_ >= 0) ::close(peer_);
    ::close(fd_);
  }

  std::uint16_t port() const { return port_; }

  // Accepts the next connection (waits at most 5 s); the peer's address goes to `from`.
  int accept(sockaddr_in* from = nullptr) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return -1;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    peer_ = ::accept4(fd_, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    if (from) *from = address;
    return peer_;
  }
  void closePeer() {
    ::close(peer_);
    peer_ = -1;
  }

 private:
  int fd_ = -1;
  int peer_ = -1;
  std::uint16_t port_ = 0;
};

// A port with nothing listening on it.
std::uint16_t closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

Bytes readExactly(int fd, std::size_t size) {
  Bytes bytes(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = test::readWithin(fd, bytes.data() + got, size - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

struct ReceiveResult {
  Bytes chunk;
  bool isComplete;
  std::optional<Error> error;
};

// Records what the connection delivers and checks that it arrives on the delivery queue.
class Recorder {
 public:
  explicit Recorder(dispatch::SerialQueue& queue) : queue_(queue) {}

  StateHandler stateHandler() {
    return [this](const State& state) { record([&] { states.push_back(state); }); };
  }
  SendCompletion sendCompletion(int index) {
    return [this, index](std::optional<Error> error) { record([&] { sends.emplace_back(index, error); }); };
  }
  ReceiveCompletion receiveCompletion() {
    return [this](Bytes chunk, bool isComplete, std::optional<Error> error) {
      record([&] { receives.push_back({std::move(chunk), isComplete, error}); });
    };
  }

  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, done);
  }
  bool waitForState(State::Kind kind, std::chrono::milliseconds limit = 5s) {
    return waitUntil([&] { return !states.empty() && states.back().kind == kind; }, limit);
  }
  template <class T>
  T read(const std::function<T()>& reader) {
    std::lock_guard lock(mutex_);
    return reader();
  }

  // Guarded by the recorder's mutex: read inside waitUntil() or read().
  std::vector<State> states;
  std::vector<std::pair<int, std::optional<Error>>> sends;
  std::vector<ReceiveResult> receives;
  bool offQueue = false;

 private:
  void record(const std::function<void()>& change) {
    std::lock_guard lock(mutex_);
    if (!queue_.isCurrent()) offQueue = true;
    change();
    changed_.notify_all();
  }

  dispatch::SerialQueue& queue_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Declared between a recorder and the connection that reports to it: the state the connection's destructor
// queues (cancelled) runs before the recorder goes out of scope, never on what the stack holds next.
struct QueueDrain {
  dispatch::SerialQueue& queue;
  ~QueueDrain() { queue.sync([] {}); }
};

int intOption(int fd, int level, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  EXPECT_EQ(::getsockopt(fd, level, name, &value, &length), 0) << std::strerror(errno);
  return value;
}

class ConnectionTest : public ::testing::Test {
 protected:
  dispatch::SerialQueue queue{"qm.kxmonitor.sender.connection"};
  Recorder recorder{queue};
  Listener listener;

  // Deliveries still queued (the cancel of a connection destroyed at the end of a test) run before the
  // recorder goes away.
  void TearDown() override { queue.sync([] {}); }

  std::unique_ptr<Connection> dial(std::string host, std::uint16_t port, std::string local = "127.0.0.1") {
    auto connection = std::make_unique<Connection>(Endpoint{std::move(host), port}, std::move(local), queue);
    connection->setStateHandler(recorder.stateHandler());
    connection->start();
    return connection;
  }
};

TEST_F(ConnectionTest, ConnectsFromTheChosenAddressWithTheLinkOptions) {
  auto connection = dial("127.0.0.1", listener.port(), "127.0.0.2");
  sockaddr_in from{};
  ASSERT_GE(listener.accept(&from), 0);
  ASSERT_TRUE(recorder.waitForState(State::Kind::ready));

  EXPECT_EQ(recorder.states, (std::vector<State>{{State::Kind::preparing, {}}, {State::Kind::ready, {}}}));
  char text[INET_ADDRSTRLEN];
  EXPECT_STREQ(::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text), "127.0.0.2");

  const int fd = connection->nativeHandle();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_EQ(intOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 5);
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 5);
  EXPECT_EQ(intOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 2);
  EXPECT_EQ(intOption(fd, IPPROTO_IP, IP_TOS), 0x88);
  EXPECT_FALSE(recorder.offQueue);
}

TEST_F(ConnectionTest, ScopedHostDialsOverItsInterfaceOnly) {
  auto connection = dial("127.0.0.1%lo", listener.port());
  ASSERT_GE(listener.accept(), 0);
  ASSERT_TRUE(recorder.waitForState(State::Kind::ready));
  char device[IFNAMSIZ] = {};
  socklen_t length = sizeof device;
  ASSERT_EQ(::getsockopt(connection->nativeHandle(), SOL_SOCKET, SO_BINDTODEVICE, device, &length), 0);
  EXPECT_STREQ(device, "lo");
}

TEST_F(ConnectionTest, SendsCompleteOnceEachInOrderAndArriveIntact) {
  std::vector<Bytes> messages;
  for (int i = 0; i < 40; ++i) messages.push_back(pattern(i == 20 ? 3'000'000 : 1 + i * 97, static_cast<std::uint8_t>(i)));
  messages.push_back({});  // an empty send completes too
  auto connection = dial("127.0.0.1", listener.port());
  // Issued before ready: they wait for the connection.
  for (std::size_t i = 0; i < messages.size(); ++i) connection->send(messages[i], recorder.sendCompletion(int(i)));

  const int peer = listener.accept();
  ASSERT_GE(peer, 0);
  Bytes expected;
  for (const Bytes& message : messages) expected.insert(expected.end(), message.begin(), message.end());
  EXPECT_EQ(readExactly(peer, expected.size()), expected);

  ASSERT_TRUE(recorder.waitUntil([&] { return recorder.sends.size() == messages.size(); }));
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(recorder.sends[i].first, int(i));
    EXPECT_FALSE(recorder.sends[i].second.has_value());
  }
  EXPECT_FALSE(recorder.offQueue);
}

TEST_F(ConnectionTest, ReceivesChunksThenTheEndOfTheStream) {
  auto connection = dial("127.0.0.1", listener.port());
  const int peer = listener.accept();
  ASSERT_GE(peer, 0);
  const Bytes sent = pattern(700'000, 3);
  std::thread writer([&] {
    EXPECT_EQ(::send(peer, sent.data(), sent.size(), MSG_NOSIGNAL), ssize_t(sent.size()));
    listener.closePeer();
  });

  constexpr std::size_t kReadSize = 262144;
  Bytes received;
  for (;;) {
    connection->receive(kReadSize, recorder.receiveCompletion());
    ASSERT_TRUE(recorder.waitUntil([&] { return !recorder.receives.empty(); }));
    const ReceiveResult result = recorder.read<ReceiveResult>([&] {
      ReceiveResult r = std::move(recorder.receives.front());
      recorder.receives.erase(recorder.receives.begin());
      return r;
    });
    ASSERT_FALSE(result.error.has_value()) << result.error->localizedDescription();
    if (result.isComplete) {
      EXPECT_TRUE(result.chunk.empty());
      break;
    }
    ASSERT_FALSE(result.chunk.empty());
    ASSERT_LE(result.chunk.size(), kReadSize);
    received.insert(received.end(), result.chunk.begin(), result.chunk.end());
  }
  writer.join();
  EXPECT_EQ(received, sent);

  // Every later receive reports the end at once; the connection itself stays ready.
  connection->receive(kReadSize, recorder.receiveCompletion());
  ASSERT_TRUE(recorder.waitUntil([&] { return !recorder.receives.empty(); }));
  EXPECT_TRUE(recorder.receives.front().isComplete);
  EXPECT_EQ(recorder.states.back().kind, State::Kind::ready);
}

TEST_F(ConnectionTest, ClosedPortFailsAndLaterSendsCompleteWithTheFailure) {
  auto connection = dial("127.0.0.1", closedPort());
  ASSERT_TRUE(recorder.waitForState(State::Kind::failed));
  const Error refused = Error::posix(ECONNREFUSED);
  EXPECT_EQ(recorder.states.back().error, refused);
  EXPECT_EQ(refused.domainName(), "posix");
  EXPECT_EQ(refused.localizedDescription(), "Connection refused");

  connection->send(pattern(10, 0), recorder.sendCompletion(0));
  ASSERT_TRUE(recorder.waitUntil([&] { return recorder.sends.size() == 1; }));
  EXPECT_EQ(recorder.sends[0].second, refused);

  connection->cancel();
  ASSERT_TRUE(recorder.waitForState(State::Kind::cancelled));
}

TEST_F(ConnectionTest, MissingPathWaitsUntilCancelled) {
  struct Case {
    const char* host;
    const char* local;
    int code;
  };
  const Case cases[] = {
      {"127.0.0.1", "192.0.2.1", EADDRNOTAVAIL},   // the local address is not on this machine
      {"127.0.0.1%qvnosuchif0", "", ENODEV},       // the scope's interface does not exist
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Recorder local(queue);
    QueueDrain drain{queue};
    Connection connection(Endpoint{c.host, listener.port()}, c.local, queue);
    connection.setStateHandler(local.stateHandler());
    connection.start();
    ASSERT_TRUE(local.waitForState(State::Kind::waiting));
    EXPECT_EQ(local.states.back().error, Error::posix(c.code));
    // Retries report the same waiting state only once.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(local.read<std::size_t>([&] { return local.states.size(); }), 2u);
    connection.cancel();
    ASSERT_TRUE(local.waitForState(State::Kind::cancelled));
  }
}

TEST_F(ConnectionTest, CancelWithAPeerThatNeverReadsEndsEveryPendingSendPromptly) {
  auto connection = dial("127.0.0.1", listener.port());
  ASSERT_GE(listener.accept(), 0);
  ASSERT_TRUE(recorder.waitForState(State::Kind::ready));
  constexpr int kSends = 16;
  for (int i = 0; i < kSends; ++i) connection->send(pattern(4'000'000, 1), recorder.sendCompletion(i));
  connection->receive(1024, recorder.receiveCompletion());
  // The socket buffers fill and the rest stays queued.
  std::this_thread::sleep_for(300ms);
  const std::size_t completedBeforeCancel = recorder.read<std::size_t>([&] { return recorder.sends.size(); });
  ASSERT_LT(completedBeforeCancel, std::size_t(kSends));

  const auto cancelledAt = std::chrono::steady_clock::now();
  connection->cancel();
  ASSERT_TRUE(recorder.waitForState(State::Kind::cancelled, 2s));
  ASSERT_TRUE(recorder.waitUntil([&] { return recorder.sends.size() == kSends && recorder.receives.size() == 1; }, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, 2s);
  for (std::size_t i = completedBeforeCancel; i < kSends; ++i) EXPECT_EQ(recorder.sends[i].second, Error::cancelled());
  EXPECT_EQ(recorder.receives[0].error, Error::cancelled());
  EXPECT_TRUE(recorder.waitUntil([&] { return connection->nativeHandle() == -1; }, 2s));

  // Each send completed exactly once, in order.
  std::vector<int> order;
  for (const auto& send : recorder.sends) order.push_back(send.first);
  std::vector<int> expected(kSends);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);

  connection->send(pattern(1, 0), recorder.sendCompletion(kSends));
  ASSERT_TRUE(recorder.waitUntil([&] { return recorder.sends.size() == kSends + 1; }));
  EXPECT_EQ(recorder.sends.back().second, Error::cancelled());
}

// An allocator other than the standard one, as the link's frame buffers have.
template <class T>
struct OtherAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = OtherAllocator<U>;
  };
  OtherAllocator() = default;
  template <class U>
  OtherAllocator(const OtherAllocator<U>&) noexcept {}
};

// Waits until `fd` holds `size` unread bytes.
bool waitUntilUnread(int fd, int size) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) == 0 && unread == size) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST_F(ConnectionTest, CancelOverUnreadDataStillDeliversTheLastMessageThenTheEnd) {
  for (const bool isFinal : {false, true}) {
    SCOPED_TRACE(isFinal ? "final send" : "plain send");
    Recorder local(queue);
    QueueDrain drain{queue};
    Connection connection(Endpoint{"127.0.0.1", listener.port()}, "127.0.0.1", queue);
    connection.setStateHandler(local.stateHandler());
    connection.start();
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(local.waitForState(State::Kind::ready));
    // The peer writes what the connection never reads.
    constexpr int kUnread = 48 * 1024;
    const Bytes unread = pattern(kUnread, 5);
    ASSERT_EQ(::send(peer, unread.data(), unread.size(), MSG_NOSIGNAL), ssize_t(kUnread));
    ASSERT_TRUE(waitUntilUnread(connection.nativeHandle(), kUnread));

    const Bytes last = pattern(32 * 1024, 9);
    if (isFinal) {
      connection.sendFinal(last, local.sendCompletion(0));
    } else {
      connection.send(last, local.sendCompletion(0));
    }
    ASSERT_TRUE(local.waitUntil([&] { return local.sends.size() == 1; }));
    EXPECT_FALSE(local.sends[0].second.has_value());
    connection.cancel();
    ASSERT_TRUE(local.waitForState(State::Kind::cancelled));
    for (int attempt = 0; attempt < 500 && connection.nativeHandle() != -1; ++attempt) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(connection.nativeHandle(), -1);

    EXPECT_EQ(readExactly(peer, last.size()), last);
    char after = 0;
    errno = 0;
    EXPECT_EQ(test::readWithin(peer, &after, 1), 0) << std::strerror(errno);
    listener.closePeer();
  }
}

TEST_F(ConnectionTest, FinalSendClosesTheSendingSideOnly) {
  for (const std::size_t size : {std::size_t(0), std::size_t(300'000)}) {
    SCOPED_TRACE(size);
    Recorder local(queue);
    QueueDrain drain{queue};
    Connection connection(Endpoint{"127.0.0.1", listener.port()}, "127.0.0.1", queue);
    connection.setStateHandler(local.stateHandler());
    connection.start();
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);
    const Bytes first = pattern(1000, 1);
    const Bytes last = pattern(size, 2);
    connection.send(first, local.sendCompletion(0));
    connection.sendFinal(last, local.sendCompletion(1));
    connection.send(pattern(10, 3), local.sendCompletion(2));

    Bytes expected = first;
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(readExactly(peer, expected.size()), expected);
    char after = 0;
    EXPECT_EQ(test::readWithin(peer, &after, 1), 0);
    ASSERT_TRUE(local.waitUntil([&] { return local.sends.size() == 3; }));
    // The send after the final one is refused without ending the connection.
    EXPECT_EQ(local.sends[0], std::make_pair(0, std::optional<Error>()));
    EXPECT_EQ(local.sends[1], std::make_pair(1, std::optional<Error>()));
    EXPECT_EQ(local.sends[2], std::make_pair(2, std::optional<Error>(Error::posix(EPIPE))));

    // The peer's side stays open: its reply is received.
    const Bytes reply = pattern(500, 4);
    ASSERT_EQ(::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL), ssize_t(reply.size()));
    connection.receive(reply.size(), local.receiveCompletion());
    ASSERT_TRUE(local.waitUntil([&] { return local.receives.size() == 1; }));
    EXPECT_FALSE(local.receives[0].error.has_value());
    EXPECT_EQ(local.receives[0].chunk, Bytes(reply.begin(), reply.begin() + local.receives[0].chunk.size()));
    EXPECT_EQ(local.states.back().kind, State::Kind::ready);
    listener.closePeer();
  }
}

TEST_F(ConnectionTest, BufferPassedAsAnRvalueIsSentInPlace) {
  std::vector<std::uint8_t, OtherAllocator<std::uint8_t>> frame(100'000);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 13);
  const Bytes expected(frame.begin(), frame.end());
  const std::uint8_t* const storage = frame.data();
  const SendBuffer buffer(std::move(frame));
  EXPECT_EQ(buffer.bytes().data(), storage);

  auto connection = dial("127.0.0.1", listener.port());
  const int peer = listener.accept();
  ASSERT_GE(peer, 0);
  connection->send(buffer, recorder.sendCompletion(0));
  EXPECT_EQ(readExactly(peer, expected.size()), expected);
  ASSERT_TRUE(recorder.waitUntil([&] { return recorder.sends.size() == 1; }));
  EXPECT_FALSE(recorder.sends[0].second.has_value());
}

TEST_F(ConnectionTest, ResetByPeerFailsThePendingReceive) {
  auto connection = dial("127.0.0.1", listener.port());
  const int peer = listener.accept();
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(recorder.waitForState(State::Kind::ready));
  connection->receive(1024, recorder.receiveCompletion());
  const linger abort{1, 0};
  ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  listener.closePeer();

  ASSERT_TRUE(recorder.waitForState(State::Kind::failed));
  EXPECT_EQ(recorder.states.back().error, Error::posix(ECONNRESET));
  ASSERT_EQ(recorder.receives.size(), 1u);
  EXPECT_EQ(recorder.receives[0].error, Error::posix(ECONNRESET));
}

TEST_F(ConnectionTest, RemovedStateHandlerHearsNothingMore) {
  auto connection = dial("127.0.0.1", listener.port());
  ASSERT_GE(listener.accept(), 0);
  ASSERT_TRUE(recorder.waitForState(State::Kind::ready));
  connection->setStateHandler({});
  connection->cancel();
  queue.sync([] {});
  EXPECT_EQ(recorder.read<std::size_t>([&] { return recorder.states.size(); }), 2u);
}

}  // namespace
}  // namespace qv::net
