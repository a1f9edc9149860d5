#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <span>
#include <variant>

#include "platform/net/connection_core.h"
#include "platform/net/dial_socket.h"

namespace qv::net {
namespace {

constexpr char kIoThreadName[] = "qv-net-io";
// How long a waiting dial rests before it tries again.
constexpr std::chrono::milliseconds kWaitingRetryInterval{1000};
constexpr int kForever = -1;
// A peer that keeps writing holds a closing connection for no longer than it takes to discard this much.
constexpr std::size_t kCloseDrainLimit = 8 << 20;
constexpr std::size_t kCloseDrainChunk = 65536;

using Core = Connection::Core;

// Errors that mean "no path yet" rather than "refused": the dial waits and retries.
bool isWaitingError(const Error& error) {
  if (error.domain == Error::Domain::dns) return true;
  switch (error.code) {
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTUNREACH:
    case EADDRNOTAVAIL:
    case ENODEV:
      return true;
    default:
      return false;
  }
}

void drainWake(const Core& core) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(core.wakeFd, &count, sizeof count);
}

// Waits until `fd` shows `events` (fd -1: only the time-out) or the connection is woken. Returns the
// socket's revents, 0 on time-out or wake-up.
short waitFor(const Core& core, int fd, short events, int timeoutMs) {
  pollfd fds[2] = {{core.wakeFd, POLLIN, 0}, {fd, events, 0}};
  const int result = ::poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
  if (result <= 0) return 0;  // EINTR counts as a spurious wake-up
  if (fds[0].revents & POLLIN) drainWake(core);
  return fd >= 0 ? fds[1].revents : 0;
}

bool cancelRequested(const Core& core) {
  std::lock_guard lock(core.mutex);
  return core.cancelRequested;
}

// One dial attempt: a connected socket, or the error that ended the attempt. -1 with no error: cancelled.
std::variant<int, Error> dialOnce(const Core& core) {
  const auto target = detail::resolveDialTarget(core.remote.host, core.remote.port);
  if (const Error* error = std::get_if<Error>(&target)) return *error;
  const auto started = detail::startDial(std::get<detail::DialTarget>(target), core.localAddress);
  if (const Error* error = std::get_if<Error>(&started)) return *error;
  const int fd = std::get<int>(started);
  for (;;) {
    const short revents = waitFor(core, fd, POLLOUT, kForever);
    if (cancelRequested(core)) {
      ::close(fd);
      return -1;
    }
    if (revents == 0) continue;
    if (const auto error = detail::connectResult(fd)) {
      ::close(fd);
      return *error;
    }
    return fd;
  }
}

// Dials until connected (the socket, published as ready), failed or cancelled (-1).
int dialUntilConnected(Core& core) {
  std::optional<Error> reportedWaiting;
  for (;;) {
    const auto outcome = dialOnce(core);
    std::unique_lock lock(core.mutex);
    if (core.cancelRequested) {
      if (const int* fd = std::get_if<int>(&outcome); fd && *fd >= 0) ::close(*fd);
      return -1;
    }
    if (const int* fd = std::get_if<int>(&outcome)) {
      core.fd = *fd;
      core.phase = Core::Phase::ready;
      core.report({State::Kind::ready, std::nullopt});
      return *fd;
    }
    const Error& error = std::get<Error>(outcome);
    if (!isWaitingError(error)) {
      core.end(State::Kind::failed, error);
      return -1;
    }
    if (reportedWaiting != error) {
      core.report({State::Kind::waiting, error});
      reportedWaiting = error;
    }
    lock.unlock();
    const auto retryAt = std::chrono::steady_clock::now() + kWaitingRetryInterval;
    while (!cancelRequested(core) && std::chrono::steady_clock::now() < retryAt) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(retryAt - std::chrono::steady_clock::now());
      waitFor(core, -1, 0, static_cast<int>(left.count()));
    }
  }
}

// Writes queued sends until the socket's buffer is full. Returns the error that broke the connection.
std::optional<Error> flushSends(Core& core, int fd) {
  while (!core.sends.empty()) {
    Core::PendingSend& front = core.sends.front();
    if (core.sendingClosed) {
      core.completeSend(std::move(front.completion), Error::posix(EPIPE));
      core.sends.pop_front();
      continue;
    }
    const std::span<const std::uint8_t> data = front.data.bytes();
    if (front.sent < data.size()) {
      const ssize_t written =
          ::send(fd, data.data() + front.sent, data.size() - front.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (written < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        return Error::posix(errno);
      }
      front.sent += static_cast<std::size_t>(written);
      if (front.sent < data.size()) continue;
    }
    if (front.isFinal) {
      if (::shutdown(fd, SHUT_WR) != 0) return Error::posix(errno);
      core.sendingClosed = true;
    }
    core.completeSend(std::move(front.completion), std::nullopt);
    core.sends.pop_front();
  }
  return std::nullopt;
}

// Completes the first receive with what the socket holds. Returns the error that broke the connection.
std::optional<Error> readOnce(Core& core, int fd, Bytes& scratch) {
  Core::PendingReceive& front = core.receives.front();
  if (scratch.size() < front.maximumLength) scratch.resize(front.maximumLength);
  const ssize_t got = ::recv(fd, scratch.data(), front.maximumLength, MSG_DONTWAIT);
  if (got < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    return Error::posix(errno);
  }
  if (got == 0) {
    core.peerClosed = true;
    for (Core::PendingReceive& receive : core.receives) {
      core.completeReceive(std::move(receive.completion), {}, true, std::nullopt);
    }
    core.receives.clear();
    return std::nullopt;
  }
  core.completeReceive(std::move(front.completion), Bytes(scratch.begin(), scratch.begin() + got), false,
                       std::nullopt);
  core.receives.pop_front();
  return std::nullopt;
}

std::optional<Error> pendingSocketError(int fd) {
  int pending = 0;
  socklen_t length = sizeof pending;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) return Error::posix(errno);
  if (pending != 0) return Error::posix(pending);
  return std::nullopt;
}

// Serves sends and receives until the connection fails or is cancelled.
void serve(Core& core, int fd) {
  Bytes scratch;
  bool hungUp = false;  // both directions closed: the socket is polled again only when there is work
  for (;;) {
    short events = 0;
    {
      std::lock_guard lock(core.mutex);
      if (core.cancelRequested) return;
      if (!core.sends.empty()) events |= POLLOUT;
      if (!core.receives.empty()) events |= POLLIN;
    }
    const bool watchSocket = events != 0 || !hungUp;
    const short revents = waitFor(core, watchSocket ? fd : -1, events, kForever);

    std::lock_guard lock(core.mutex);
    if (core.cancelRequested) return;
    std::optional<Error> failure;
    if (revents & POLLERR) failure = pendingSocketError(fd);
    if (!failure && (revents & (POLLOUT | POLLHUP)) && !core.sends.empty()) failure = flushSends(core, fd);
    if (!failure && (revents & (POLLIN | POLLHUP)) && !core.receives.empty()) failure = readOnce(core, fd, scratch);
    if (failure) {
      core.end(State::Kind::failed, failure);
      return;
    }
    if ((revents & POLLHUP) && core.sends.empty() && core.receives.empty()) hungUp = true;
  }
}

// Reads and discards what the peer sent and nobody read, without waiting: a close over unread bytes would
// reset the connection, and the reset can overtake what the peer has yet to read.
void discardUnread(int fd) {
  std::uint8_t discarded[kCloseDrainChunk];
  std::size_t drained = 0;
  while (drained < kCloseDrainLimit) {
    const ssize_t got = ::recv(fd, discarded, sizeof discarded, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    drained += static_cast<std::size_t>(got);
  }
}

}  // namespace

void runConnectionIo(std::shared_ptr<Core> core) {
  pthread_setname_np(pthread_self(), kIoThreadName);
  const int fd = dialUntilConnected(*core);
  if (fd < 0) return;
  serve(*core, fd);
  discardUnread(fd);
  std::lock_guard lock(core->mutex);
  ::close(fd);
  core->fd = -1;
}

}  // namespace qv::net
