#include "receiver/session/handshake_pool.h"

#include <unistd.h>

#include <utility>

#include "receiver/context/context.h"
#include "receiver/link/listener.h"
#include "receiver/log/log.h"
#include "receiver/session/connection.h"
#include "receiver/session/refusal_tally.h"
#include "receiver/session/session.h"

namespace {

// Refused connections count too, so a peer that reconnects at once cannot hold a pass in the accept loop.
constexpr std::size_t kAcceptsPerPass = 2 * KX_PREAUTH_MAX_CONNECTIONS;

bool established(const kx_receiver_context* ctx) {
  return ctx->link.client_fd >= 0 && ctx->sec.session.state == KX_SEC_ESTABLISHED;
}

// Exchanges the slot with the context's connection. The PIN state stays with the context.
void swap_with_slot(kx_receiver_context* ctx, kx_pending_connection* slot) {
  std::swap(ctx->link.client_fd, slot->fd);
  std::swap(ctx->link.client_peer, slot->peer);
  std::swap(ctx->link.parser, slot->parser);
  std::swap(ctx->link.tx, slot->tx);
  std::swap(ctx->link.last_rx_ms, slot->last_rx_ms);
  std::swap(ctx->link.accept_ms, slot->accept_ms);
  std::swap(ctx->link.closing, slot->closing);
  std::swap(ctx->link.spoke, slot->spoke);
  std::swap(ctx->link.announced, slot->announced);
  std::swap(ctx->sec.session, slot->sec);
  kx_sec_session_copy_pin(&ctx->sec.session, &slot->sec);
}

void close_slot(kx_pending_connection* slot) {
  if (slot->fd >= 0) close(slot->fd);
  slot->fd = -1;
  slot->closing = false;
  slot->announced = false;
  kx_framing_free(&slot->parser);
  kx_tx_queue_clear(&slot->tx);
  kx_sec_session_reset(&slot->sec);
}

void close_waiting_slots(kx_receiver_context* ctx) {
  for (auto& slot : ctx->handshakes.slots) {
    if (slot.fd < 0) continue;
    if (slot.announced) {
      kx_log_error(KX_LOG_SEC, "closing an unauthenticated connection: another sender authenticated first");
    } else {
      kx_refusal_tally_add(&ctx->handshakes.refusals, KX_REFUSAL_ENDED);
    }
    close_slot(&slot);
  }
}

std::size_t connections_from(const kx_receiver_context* ctx, std::uint32_t peer) {
  std::size_t count = ctx->link.client_fd >= 0 && ctx->link.client_peer == peer ? 1 : 0;
  for (const auto& slot : ctx->handshakes.slots) count += slot.fd >= 0 && slot.peer == peer ? 1 : 0;
  return count;
}

kx_pending_connection* free_slot(kx_receiver_context* ctx) {
  for (auto& slot : ctx->handshakes.slots) {
    if (slot.fd < 0) return &slot;
  }
  return nullptr;
}

// Starts the connection in the context's place, or in a free slot when that place is taken.
bool start(kx_receiver_context* ctx, int fd, std::uint32_t peer) {
  if (ctx->link.client_fd < 0) {
    kx_connection_start(ctx, fd, peer);
    return true;
  }
  kx_pending_connection* slot = free_slot(ctx);
  if (slot->tx.buf == nullptr && kx_tx_queue_init(&slot->tx, KX_TX_QUEUE_BYTES) != 0) return false;
  swap_with_slot(ctx, slot);
  kx_connection_start(ctx, fd, peer);
  kx_connection_finish_pass(ctx, kx_context_now(ctx));
  swap_with_slot(ctx, slot);
  return true;
}

// No handshake message completed yet, and idle long enough that an answer to the hello would have come.
bool evictable(std::uint32_t state, std::uint64_t last_rx_ms, std::uint64_t now) {
  return (state == KX_SEC_IDLE || state == KX_SEC_HELLO_SENT) && now >= last_rx_ms &&
         now - last_rx_ms >= KX_PREAUTH_EVICT_AFTER_MS;
}

// A connection the pool may close to make room: a slot, or the context's own one when `slot` is null.
struct victim {
  bool found = false;
  kx_pending_connection* slot = nullptr;
};

// The evictable connection idle longest, from `peer` only when `one_peer` is set.
victim idlest(kx_receiver_context* ctx, bool one_peer, std::uint32_t peer, std::uint64_t now) {
  victim best;
  std::uint64_t best_rx_ms = 0;
  auto consider = [&](kx_pending_connection* slot, int fd, std::uint32_t from, std::uint32_t state,
                      std::uint64_t last_rx_ms) {
    if (fd < 0 || (one_peer && from != peer) || !evictable(state, last_rx_ms, now)) return;
    if (best.found && last_rx_ms >= best_rx_ms) return;
    best = {true, slot};
    best_rx_ms = last_rx_ms;
  };
  consider(nullptr, ctx->link.client_fd, ctx->link.client_peer, ctx->sec.session.state, ctx->link.last_rx_ms);
  for (auto& slot : ctx->handshakes.slots) consider(&slot, slot.fd, slot.peer, slot.sec.state, slot.last_rx_ms);
  return best;
}

void evict(kx_receiver_context* ctx, victim v) {
  kx_refusal_tally_add(&ctx->handshakes.refusals, KX_REFUSAL_IDLE);
  if (v.slot == nullptr) {
    kx_session_end(ctx);
  } else {
    close_slot(v.slot);
  }
}

// Makes a place for a connection from `peer`: when its address is at the limit, by closing the idlest of
// that address; else, when the pool is full, by closing the idlest of all. False when there is none.
bool make_room(kx_receiver_context* ctx, std::uint32_t peer, std::uint64_t now) {
  const bool at_address_limit = connections_from(ctx, peer) >= KX_PREAUTH_MAX_PER_PEER;
  if (!at_address_limit && kx_handshake_pool_count(ctx) < KX_PREAUTH_MAX_CONNECTIONS) return true;
  const victim v = idlest(ctx, at_address_limit, peer, now);
  if (v.found) evict(ctx, v);
  return v.found;
}

void refuse(kx_receiver_context* ctx, int fd, kx_refusal_kind kind) {
  close(fd);
  kx_refusal_tally_add(&ctx->handshakes.refusals, kind);
}

// While the pool is full with no connection to evict, new ones wait in the listen backlog.
void accept_waiting(kx_receiver_context* ctx, std::uint64_t now) {
  for (std::size_t accepted = 0; accepted < kAcceptsPerPass && ctx->link.listen_fd >= 0; ++accepted) {
    if (kx_handshake_pool_count(ctx) >= KX_PREAUTH_MAX_CONNECTIONS && !idlest(ctx, false, 0, now).found) return;
    std::uint32_t peer = 0;
    const int fd = kx_listener_accept(ctx->link.listen_fd, &peer);
    if (fd < 0) return;
    if (!make_room(ctx, peer, now)) {
      refuse(ctx, fd, KX_REFUSAL_ADDRESS_LIMIT);
    } else if (!start(ctx, fd, peer)) {
      refuse(ctx, fd, KX_REFUSAL_NO_MEMORY);
      return;
    }
  }
}

void report_refusals(kx_receiver_context* ctx, std::uint64_t now) {
  const std::string line = kx_refusal_tally_take_line(&ctx->handshakes.refusals, now);
  if (!line.empty()) kx_log_error(KX_LOG_SEC, "%s", line.c_str());
}

// Serves one slot in the context's place; it stays there when it authenticated.
bool serve_slot(kx_receiver_context* ctx, kx_pending_connection* slot) {
  swap_with_slot(ctx, slot);
  const bool activity = kx_connection_read_pass(ctx);
  kx_connection_finish_pass(ctx, kx_context_now(ctx));
  if (!established(ctx)) swap_with_slot(ctx, slot);
  return activity;
}

}  // namespace

bool kx_handshake_pool_serve(kx_receiver_context* ctx) {
  bool activity = kx_connection_read_pass(ctx);
  for (auto& slot : ctx->handshakes.slots) {
    if (established(ctx)) break;
    if (slot.fd >= 0) activity = serve_slot(ctx, &slot) || activity;
  }
  const std::uint64_t now = kx_context_now(ctx);
  if (established(ctx)) {
    close_waiting_slots(ctx);
  } else {
    accept_waiting(ctx, now);
  }
  report_refusals(ctx, now);
  return activity;
}

std::size_t kx_handshake_pool_count(const kx_receiver_context* ctx) {
  std::size_t count = ctx->link.client_fd >= 0 ? 1 : 0;
  for (const auto& slot : ctx->handshakes.slots) count += slot.fd >= 0 ? 1 : 0;
  return count;
}

void kx_handshake_pool_close(kx_handshake_pool* pool) {
  for (auto& slot : pool->slots) {
    close_slot(&slot);
    kx_tx_queue_free(&slot.tx);
  }
}
