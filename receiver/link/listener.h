#pragma once
// The listening socket and the accepted client socket.

#include <cstdint>

inline constexpr int KX_NET_PORT = 54321;

// IPv4 TCP listener on every address, backlog 1, non-blocking. The descriptor, or -1 (after a line on
// standard error).
int kx_net_listen(int port);
// One waiting connection, non-blocking, with its buffer, no-delay and keep-alive options; -1 when none.
int kx_net_accept(int listener);
// The port a listener is bound to (useful when it was bound to port 0); -1 on failure.
int kx_net_local_port(int fd);
