#pragma once
// Unauthenticated connections served side by side while no session is established, so that silent or
// slow clients cannot hold the receiver's one session slot. The context's own connection is one of them;
// the others wait in slots and take their turn in it. The first to authenticate becomes the session and
// the rest are closed. While a session runs nothing is accepted: new connections wait in the backlog.

#include <cstddef>
#include <cstdint>

#include "receiver/context/session_state.h"

struct kx_receiver_context;

// One pass while no session is established: accepts what the limits allow, then runs a read pass and a
// flush for each unauthenticated connection. True when bytes were read or consumed.
bool kx_handshake_pool_serve(kx_receiver_context* ctx);
// Unauthenticated connections open now, the context's own one included.
std::size_t kx_handshake_pool_count(const kx_receiver_context* ctx);
// Closes every waiting connection and frees the slots' buffers.
void kx_handshake_pool_close(kx_handshake_pool* pool);
