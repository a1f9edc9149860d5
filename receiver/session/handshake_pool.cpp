#include "receiver/session/handshake_pool.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "receiver/context/context.h"
#include "receiver/link/listener.h"
#include "receiver/session/connection.h"

namespace {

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
  std::swap(ctx->sec.session, slot->sec);
  kx_sec_session_copy_pin(&ctx->sec.session, &slot->sec);
}

void close_slot(kx_pending_connection* slot) {
  if (slot->fd >= 0) close(slot->fd);
  slot->fd = -1;
  slot->closing = false;
  kx_parser_free(&slot->parser);
  kx_tx_queue_clear(&slot->tx);
  kx_sec_session_reset(&slot->sec);
}

void close_waiting_slots(kx_receiver_context* ctx) {
  for (auto& slot : ctx->handshakes.slots) {
    if (slot.fd < 0) continue;
    std::fprintf(stderr, "[sec] closing an unauthenticated connection: another sender authenticated first\n");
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

void accept_waiting(kx_receiver_context* ctx) {
  while (ctx->link.listen_fd >= 0 && kx_handshake_pool_count(ctx) < KX_PREAUTH_MAX_CONNECTIONS) {
    std::uint32_t peer = 0;
    const int fd = kx_net_accept(ctx->link.listen_fd, &peer);
    if (fd < 0) return;
    if (connections_from(ctx, peer) >= KX_PREAUTH_MAX_PER_PEER) {
      std::fprintf(stderr, "[sec] refusing a connection: %zu handshakes from this address are running\n",
                   KX_PREAUTH_MAX_PER_PEER);
      close(fd);
      continue;
    }
    if (!start(ctx, fd, peer)) {
      std::fprintf(stderr, "[sec] refusing a connection: no memory for its send queue\n");
      close(fd);
      return;
    }
  }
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
  accept_waiting(ctx);
  bool activity = kx_connection_read_pass(ctx);
  for (auto& slot : ctx->handshakes.slots) {
    if (established(ctx)) break;
    if (slot.fd >= 0) activity = serve_slot(ctx, &slot) || activity;
  }
  if (established(ctx)) close_waiting_slots(ctx);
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
