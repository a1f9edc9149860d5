#pragma once
// The link module's room in the receiver context: the sockets, the frame parser, the send queue, the
// read buffer and the connection's times.

#include <cstdint>
#include <vector>

#include "receiver/link/framing.h"
#include "receiver/link/tx_queue.h"

struct kx_link_context {
  int listen_fd = -1;
  int client_fd = -1;
  std::uint32_t client_peer = 0;  // IPv4, host order
  int port = 0;
  kx_parser parser;
  kx_tx_queue tx;
  std::vector<std::uint8_t> read_chunk;  // what one read takes; sized on first use
  std::uint64_t last_rx_ms = 0;
  std::uint64_t accept_ms = 0;
  bool closing = false;  // a handler asked for the session to end after the current frame
  bool spoke = false;    // the peer sent at least one byte
  bool announced = false;  // a handshake message arrived: the connection's start and end are logged
};
