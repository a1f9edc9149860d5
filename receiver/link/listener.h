#pragma once
// The listening socket and the accepted client socket.

#include <sys/socket.h>

#include <cstdint>

inline constexpr int KX_NET_PORT = 54321;
// Connections beyond the handshakes being served wait here until the handshake pool takes them; a burst
// must not fill it, or the kernel drops the attempts behind it (the kernel caps it at its own limit).
inline constexpr int KX_NET_LISTEN_BACKLOG = SOMAXCONN;

inline constexpr int KX_LISTENER_PORT_TAKEN = -2;

// IPv4 TCP listener on every address, backlog KX_NET_LISTEN_BACKLOG, non-blocking. The descriptor;
// KX_LISTENER_PORT_TAKEN when another socket listens on the port (the caller says so); else -1 (after a line
// on standard error).
[[nodiscard]] int kx_listener_open(int port);
// One waiting connection, non-blocking, with its buffer, no-delay and keep-alive options; -1 when none.
// The peer's IPv4 address (host order) goes to `peer_ipv4` when it is not null.
[[nodiscard]] int kx_listener_accept(int listener, std::uint32_t* peer_ipv4);
// The port a listener is bound to (useful when it was bound to port 0); -1 on failure.
[[nodiscard]] int kx_listener_local_port(int fd);
