#pragma once
// Unauthenticated connections served side by side while no session is established, so that silent or
// slow clients cannot hold the receiver's one session slot. The context's own connection is one of them;
// the others wait in slots and take their turn in it. The first to authenticate becomes the session and
// the rest are closed. A full pool makes room by closing the connection idle longest without a handshake
// message (of the newcomer's own address when that address is at its limit); with none idle long enough,
// new connections wait in the backlog, as they do while a session runs.

#include <cstddef>
#include <cstdint>

#include "receiver/context/session_state.h"

struct kx_receiver_context;

// One pass while no session is established: a read pass and a flush for each unauthenticated connection
// (so an answer that came is seen before anyone is evicted), then accepts what the limits allow and
// writes the refusal line when one is due. True when bytes were read or consumed.
bool kx_handshake_pool_serve(kx_receiver_context* ctx);
// Unauthenticated connections open now, the context's own one included.
std::size_t kx_handshake_pool_count(const kx_receiver_context* ctx);
// Closes every waiting connection and frees the slots' buffers.
void kx_handshake_pool_close(kx_handshake_pool* pool);
