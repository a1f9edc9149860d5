// The path probe: a TCP connection bound to one local link, timed while it carries plain 0x40 filler until
// the receiver has read it all and closed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>

#include "sender/link/wire/monitor_protocol.h"
#include "sender/service/types/connection_diagnostics.h"

namespace {

using Clock = std::chrono::steady_clock;
using Error = KXConnectionProbeError;

// The receiver discards plain probe frames up to this payload size before authentication.
constexpr std::int64_t kChunkBytes = 262144;
constexpr std::uint8_t kFiller = 0xA5;

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)) {
    if (fd_ < 0) throw Error::socketFailure("socket", errno);
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

sockaddr_in socketAddress(const std::string& ip, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) throw Error::invalidAddress(ip);
  return address;
}

constexpr short kUnavailable = POLLERR | POLLHUP | POLLNVAL;

// The returned events of one poll of `fd`.
short pollSocket(int fd, short events, std::chrono::duration<double> timeout) {
  const double milliseconds = std::clamp(std::ceil(timeout.count() * 1000), 1.0, double(INT_MAX));
  pollfd entry{fd, events, 0};
  for (;;) {
    const int result = ::poll(&entry, 1, static_cast<int>(milliseconds));
    if (result > 0) return entry.revents;
    if (result == 0) throw Error::timeout();
    if (errno != EINTR) throw Error::socketFailure("poll", errno);
  }
}

void waitForSocket(int fd, short events, std::chrono::duration<double> timeout) {
  if ((pollSocket(fd, events, timeout) & kUnavailable) != 0) throw Error::socketFailure("socket became unavailable");
}

void sendAll(std::span<const std::uint8_t> bytes, int fd, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const auto now = Clock::now();
    if (now >= deadline) throw Error::timeout();
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
    } else if (sent == 0) {
      throw Error::socketFailure("send", errno);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const std::chrono::duration<double> left = deadline - Clock::now();
      if (left.count() <= 0) throw Error::timeout();
      waitForSocket(fd, POLLOUT, std::max(left, std::chrono::duration<double>(0.001)));
    } else if (errno != EINTR) {
      throw Error::socketFailure("send", errno);
    }
  }
}

// Reads and drops what the receiver sends (its greeting) until it closes: then it has read every byte sent,
// and closing leaves nothing unread that would reset the link.
void drainUntilClosed(int fd, Clock::time_point deadline) {
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
    if (received == 0) return;
    if (received > 0) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const std::chrono::duration<double> left = deadline - Clock::now();
      if (left.count() <= 0) throw Error::timeout();
      pollSocket(fd, POLLIN, left);  // the next recv tells an end or an error
    } else if (errno != EINTR) {
      throw Error::socketFailure("recv", errno);
    }
  }
}

KXBytes fillerFrame(std::int64_t payloadBytes) {
  auto frame = KXMonitorProtocol::makeFramedPacket(KXMonitorPacketType::connectionProbe, payloadBytes,
                                                   [](std::span<std::uint8_t> payload) {
                                                     std::fill(payload.begin(), payload.end(), kFiller);
                                                     return true;
                                                   });
  return std::move(*frame);  // the chunk size keeps every frame within the protocol's limit
}

void bindToLink(int fd, const KXConnectionCandidate& candidate) {
  const std::string& name = candidate.localInterfaceName;
  if (name.empty() || name.size() >= IFNAMSIZ || if_nametoindex(name.c_str()) == 0)
    throw Error::interfaceUnavailable(name);
  if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name.c_str(), static_cast<socklen_t>(name.size())) != 0)
    throw Error::socketFailure("setsockopt(SO_BINDTODEVICE)", errno);
  const sockaddr_in local = socketAddress(candidate.localIP, 0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) throw Error::socketFailure("bind", errno);
}

void connectWithin(int fd, const sockaddr_in& receiver, std::chrono::duration<double> timeout) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) throw Error::socketFailure("fcntl", errno);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&receiver), sizeof receiver) == 0) return;
  if (errno != EINPROGRESS) throw Error::socketFailure("connect", errno);
  // Linux reports a refused connect as an error event, so the pending error is read before the events.
  const short events = pollSocket(fd, POLLOUT, timeout);
  int pending = 0;
  socklen_t size = sizeof pending;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0)
    throw Error::socketFailure("getsockopt(SO_ERROR)", errno);
  if (pending != 0) throw Error::socketFailure("connect", pending);
  if ((events & kUnavailable) != 0) throw Error::socketFailure("socket became unavailable");
}

}  // namespace

KXConnectionMeasurement KXConnectionDiagnostics::probe(const KXConnectionCandidate& candidate, std::uint16_t port,
                                                       std::int64_t payloadBytes,
                                                       std::chrono::duration<double> timeout) {
  Socket socket;
  bindToLink(socket.fd(), candidate);
  const sockaddr_in receiver = socketAddress(candidate.receiverIP, port);
  const auto start = Clock::now();
  connectWithin(socket.fd(), receiver, timeout);
  const auto connected = Clock::now();

  const std::int64_t chunk = std::clamp<std::int64_t>(payloadBytes, 1, kChunkBytes);
  const KXBytes full = fillerFrame(chunk);
  const auto sendStart = Clock::now();
  const auto deadline = sendStart + std::chrono::duration_cast<Clock::duration>(timeout);
  std::int64_t sent = 0;
  while (sent < payloadBytes) {
    const std::int64_t remaining = payloadBytes - sent;
    if (remaining < chunk) {
      sendAll(fillerFrame(remaining), socket.fd(), deadline);
      sent += remaining;
    } else {
      sendAll(full, socket.fd(), deadline);
      sent += chunk;
    }
  }
  // Timed until the receiver has the bytes, not until the kernel took them.
  if (::shutdown(socket.fd(), SHUT_WR) != 0) throw Error::socketFailure("shutdown", errno);
  drainUntilClosed(socket.fd(), deadline);
  const auto end = Clock::now();
  const double seconds = std::max(std::chrono::duration<double>(end - sendStart).count(), 1e-6);
  const double bits = payloadBytes > 0 ? double(payloadBytes) * 8 : 0;
  return {candidate, bits / 1e9 / seconds,
          std::chrono::duration<double, std::milli>(connected - start).count()};
}
