#pragma once
// Unauthenticated connections served side by side while no session is established, so that silent or
// slow clients cannot hold the receiver's one session slot. The context's own connection is one of them;
// the others wait in slots and take their turn in it. The first to authenticate becomes the session and
// the rest are closed. While a session runs nothing is accepted: new connections wait in the backlog.

#include <cstddef>
#include <cstdint>

#include "receiver/link/framing.h"
#include "receiver/link/tx_queue.h"
#include "receiver/secure/sec_session.h"

struct kx_receiver_context;

inline constexpr std::size_t KX_PREAUTH_MAX_CONNECTIONS = 8;
inline constexpr std::size_t KX_PREAUTH_MAX_PER_PEER = 2;

// One waiting connection with its own parser, send queue and handshake state. The PIN and its lockout
// are the receiver's, not the connection's: they live in the context's secure session only.
struct kx_pending_connection {
  int fd = -1;
  std::uint32_t peer = 0;
  kx_parser parser;
  kx_tx_queue tx;
  kx_sec_session sec;
  std::uint64_t last_rx_ms = 0;
  std::uint64_t accept_ms = 0;
  bool closing = false;
};

struct kx_handshake_pool {
  kx_pending_connection slots[KX_PREAUTH_MAX_CONNECTIONS - 1];
};

// One pass while no session is established: accepts what the limits allow, then runs a read pass and a
// flush for each unauthenticated connection. True when bytes were read or consumed.
bool kx_handshake_pool_serve(kx_receiver_context* ctx);
// Unauthenticated connections open now, the context's own one included.
std::size_t kx_handshake_pool_count(const kx_receiver_context* ctx);
// Closes every waiting connection and frees the slots' buffers.
void kx_handshake_pool_close(kx_handshake_pool* pool);
