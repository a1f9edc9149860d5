#include "receiver/link/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "receiver/log/log.h"

namespace {

constexpr int kReceiveBufferSizes[] = {4194304, 2097152, 1048576};
constexpr int kKeepAliveIdleS = 5;
constexpr int kKeepAliveIntervalS = 5;
constexpr int kKeepAliveProbes = 2;

void set_nonblocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void set_int_option(int fd, int level, int name, int value) { setsockopt(fd, level, name, &value, sizeof value); }

}  // namespace

int kx_listener_open(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    kx_log_error(KX_LOG_NET, "socket: %s", std::strerror(errno));
    return -1;
  }
  // No SO_REUSEPORT: a second receiver on the port must fail to bind, not share its connections.
  set_int_option(fd, SOL_SOCKET, SO_REUSEADDR, 1);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int error = errno;
    close(fd);
    if (error == EADDRINUSE) return KX_LISTENER_PORT_TAKEN;
    kx_log_error(KX_LOG_NET, "bind: %s", std::strerror(error));
    return -1;
  }
  if (listen(fd, KX_NET_LISTEN_BACKLOG) != 0) {
    kx_log_error(KX_LOG_NET, "listen: %s", std::strerror(errno));
    close(fd);
    return -1;
  }
  set_nonblocking(fd);
  return fd;
}

int kx_listener_accept(int listener, std::uint32_t* peer_ipv4) {
  sockaddr_in peer{};
  socklen_t peer_len = sizeof peer;
  const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
  if (fd < 0) return -1;
  if (peer_ipv4 != nullptr) *peer_ipv4 = peer.sin_family == AF_INET ? ntohl(peer.sin_addr.s_addr) : 0;
  set_nonblocking(fd);
  for (const int size : kReceiveBufferSizes) {
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0) break;
  }
  set_int_option(fd, IPPROTO_TCP, TCP_NODELAY, 1);
  set_int_option(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
  set_int_option(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleS);
  set_int_option(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalS);
  set_int_option(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
  return fd;
}

int kx_listener_local_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.sin_port);
}
