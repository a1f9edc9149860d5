#include "platform/net/dial_socket.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/connection.h"

namespace qv::net::detail {
namespace {

struct SocketOption {
  int level;
  int name;
  int value;
};

constexpr SocketOption kLinkOptions[] = {
    {SOL_SOCKET, SO_REUSEADDR, 1},
    {IPPROTO_TCP, TCP_NODELAY, 1},
    {SOL_SOCKET, SO_KEEPALIVE, 1},
    {IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds},
    {IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds},
    {IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbeCount},
    {IPPROTO_IP, IP_TOS, kInteractiveVideoTypeOfService},
};

std::variant<int, Error> fail(int fd, int errnoValue) {
  ::close(fd);
  return Error::posix(errnoValue);
}

}  // namespace

std::variant<DialTarget, Error> resolveDialTarget(const std::string& host, std::uint16_t port) {
  DialTarget target;
  std::string name = host;
  if (const auto percent = host.find('%'); percent != std::string::npos) {
    name = host.substr(0, percent);
    target.interfaceName = host.substr(percent + 1);
    if (target.interfaceName.empty() || target.interfaceName.size() >= IFNAMSIZ) return Error::posix(EINVAL);
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int status = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found); status != 0) {
    if (status == EAI_SYSTEM) return Error::posix(errno);
    return Error{Error::Domain::dns, status};
  }
  std::memcpy(&target.address, found->ai_addr, sizeof target.address);
  ::freeaddrinfo(found);
  return target;
}

std::variant<int, Error> startDial(const DialTarget& target, const std::string& localAddress) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error::posix(errno);
  for (const SocketOption& option : kLinkOptions) {
    if (::setsockopt(fd, option.level, option.name, &option.value, sizeof option.value) != 0) return fail(fd, errno);
  }
  if (!target.interfaceName.empty() &&
      ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, target.interfaceName.c_str(),
                   static_cast<socklen_t>(target.interfaceName.size())) != 0) {
    return fail(fd, errno);
  }
  if (!localAddress.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    if (::inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr) != 1) return fail(fd, EINVAL);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return fail(fd, errno);
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.address), sizeof target.address) != 0 &&
      errno != EINPROGRESS) {
    return fail(fd, errno);
  }
  return fd;
}

std::optional<Error> connectResult(int fd) {
  int pending = 0;
  socklen_t length = sizeof pending;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) return Error::posix(errno);
  if (pending != 0) return Error::posix(pending);
  return std::nullopt;
}

}  // namespace qv::net::detail
