#pragma once
// The socket side of a dial: resolving the remote host and opening a TCP socket with the link's options.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/net/error.h"

namespace qv::net::detail {

struct DialTarget {
  sockaddr_in address{};
  std::string interfaceName;  // empty unless the host carried a "%interface" scope
};

// Resolves "host" or "host%interface" to its first IPv4 address. Blocks while a host name is looked up.
std::variant<DialTarget, Error> resolveDialTarget(const std::string& host, std::uint16_t port);

// A non-blocking TCP socket with no-delay, keep-alive, the interactive-video service class and address
// reuse, bound to `localAddress` with any port (unless empty) and, for a scoped target, to its interface,
// with its connect started. Returns the socket or the first failing step's error.
std::variant<int, Error> startDial(const DialTarget& target, const std::string& localAddress);

// The outcome of a connect started by startDial, once the socket is writable: none when connected.
std::optional<Error> connectResult(int fd);

}  // namespace qv::net::detail
