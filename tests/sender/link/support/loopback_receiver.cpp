#include "loopback_receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace session_test {
namespace {

constexpr std::uint8_t kHelloReply = 0x02;
constexpr std::uint8_t kReject = 0x04;
constexpr std::uint8_t kEnvelope = 0x05;
constexpr std::uint8_t kHeartbeat = 0x30;
constexpr std::uint8_t kConnectionProbe = 0x40;

Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

LoopbackReceiver::LoopbackReceiver(std::uint16_t port) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 4) != 0) {
    throw std::runtime_error("loopback receiver: cannot listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  thread_ = std::thread([this] { run(); });
}

LoopbackReceiver::~LoopbackReceiver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  if (connectionFd_ >= 0) ::close(connectionFd_);
  if (listenFd_ >= 0) ::close(listenFd_);
  ::close(wakeFd_);
}

Key32 LoopbackReceiver::staticPublic() const {
  std::lock_guard lock(mutex_);
  return receiver_.staticPublic;
}

void LoopbackReceiver::trustSender(const Key32& senderStatic) {
  std::lock_guard lock(mutex_);
  receiver_.trustSender(senderStatic);
}

void LoopbackReceiver::setBehaviour(Behaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = std::move(behaviour);
}

void LoopbackReceiver::setEchoHeartbeats(bool echo) {
  std::lock_guard lock(mutex_);
  behaviour_.echoHeartbeats = echo;
}

void LoopbackReceiver::sendSealed(std::uint8_t type, const Bytes& payload) {
  post([this, type, payload] { write(receiver_.seal(type, payload)); });
}

void LoopbackReceiver::sendSealedTogether(const std::vector<std::pair<std::uint8_t, Bytes>>& packets) {
  post([this, packets] {
    Bytes all;
    for (const auto& [type, payload] : packets) {
      const Bytes sealed = receiver_.seal(type, payload);
      all.insert(all.end(), sealed.begin(), sealed.end());
    }
    write(all);
  });
}

void LoopbackReceiver::sendRaw(const Bytes& bytes) {
  post([this, bytes] { write(bytes); });
}

void LoopbackReceiver::closeConnection() {
  post([this] { closeCurrent(); });
}

void LoopbackReceiver::closeListener() {
  post([this] {
    ::close(listenFd_);
    listenFd_ = -1;
  });
}

int LoopbackReceiver::acceptedConnections() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

bool LoopbackReceiver::established() const {
  std::lock_guard lock(mutex_);
  return receiver_.state() == secure_test::ReceiverPeer::State::established;
}

bool LoopbackReceiver::senderClosed() const {
  std::lock_guard lock(mutex_);
  return senderClosed_;
}

std::vector<Frame> LoopbackReceiver::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<Frame> LoopbackReceiver::receivedBefore() const {
  std::lock_guard lock(mutex_);
  return receivedBefore_;
}

int LoopbackReceiver::probesReceived() const {
  std::lock_guard lock(mutex_);
  return probes_;
}

std::vector<std::uint8_t> LoopbackReceiver::plainTypes() const {
  std::lock_guard lock(mutex_);
  return plainTypes_;
}

// Runs `command` on the receiver's thread and waits for it.
void LoopbackReceiver::post(std::function<void()> command) {
  std::unique_lock lock(mutex_);
  commands_.push_back(std::move(command));
  wake();
  idle_.wait(lock, [&] { return commands_.empty(); });
}

void LoopbackReceiver::wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void LoopbackReceiver::run() {
  for (;;) {
    pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {-1, POLLIN, 0}, {-1, 0, 0}};
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      fds[1].fd = listenFd_;
      if (connectionFd_ >= 0 && !senderClosed_) {
        fds[2].fd = connectionFd_;
        fds[2].events = static_cast<short>(POLLRDHUP | (reading_ ? POLLIN : 0));
      }
    }
    ::poll(fds, 3, -1);
    std::lock_guard lock(mutex_);
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
    }
    while (!commands_.empty()) {
      commands_.front()();
      commands_.pop_front();
    }
    idle_.notify_all();
    if (fds[1].fd >= 0 && fds[1].fd == listenFd_ && (fds[1].revents & POLLIN)) accept();
    if (fds[2].fd >= 0 && fds[2].fd == connectionFd_ && fds[2].revents != 0) {
      if (reading_ && (fds[2].revents & POLLIN)) {
        readConnection();
      } else if (fds[2].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
        senderClosed_ = true;
      }
    }
  }
}

void LoopbackReceiver::accept() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  closeCurrent();
  connectionFd_ = fd;
  ++accepted_;
  senderClosed_ = false;
  reading_ = true;
  stream_.clear();
  receivedBefore_ = std::move(received_);
  received_.clear();
  probes_ = 0;
  plainTypes_.clear();
  receiver_.received.clear();
  receiver_.reset();
  receiver_.mutateChallenge = behaviour_.mutateChallenge;
  if (behaviour_.sayHello) write(receiver_.hello());
}

void LoopbackReceiver::readConnection() {
  std::uint8_t buffer[65536];
  const ssize_t got = ::recv(connectionFd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got <= 0) {
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    senderClosed_ = true;
    return;
  }
  stream_.insert(stream_.end(), buffer, buffer + got);
  for (const Frame& frame : secure_test::takeFrames(stream_)) handleFrame(frame);
}

void LoopbackReceiver::handleFrame(const Frame& frame) {
  if (frame.type != kEnvelope) plainTypes_.push_back(frame.type);
  if (frame.type == kHelloReply && behaviour_.rejectWith) {
    write(secure_test::frame(kReject, ascii("{\"reason\":\"" + *behaviour_.rejectWith + "\"}")));
    return;
  }
  std::vector<Bytes> answers;
  try {
    answers = receiver_.handle(frame);
  } catch (const std::exception&) {
    closeCurrent();  // an envelope that does not open: the receiver drops the link
    return;
  }
  for (const Frame& inner : receiver_.received) {
    if (inner.type == kConnectionProbe) {  // filler: counted and dropped
      ++probes_;
      continue;
    }
    received_.push_back(inner);
    if (inner.type == kHeartbeat && behaviour_.echoHeartbeats)
      answers.push_back(receiver_.seal(kHeartbeat, inner.payload));
  }
  receiver_.received.clear();
  for (const Bytes& answer : answers) write(answer);
  if (!behaviour_.readAfterHandshake && receiver_.state() == secure_test::ReceiverPeer::State::established) {
    reading_ = false;
  }
}

void LoopbackReceiver::write(const Bytes& bytes) {
  std::size_t sent = 0;
  while (connectionFd_ >= 0 && sent < bytes.size()) {
    const ssize_t n = ::send(connectionFd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void LoopbackReceiver::closeCurrent() {
  if (connectionFd_ < 0) return;
  ::close(connectionFd_);
  connectionFd_ = -1;
}

}  // namespace session_test
