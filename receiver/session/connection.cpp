#include "receiver/session/connection.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "receiver/context/context.h"
#include "receiver/link/connection_log.h"
#include "receiver/link/framing.h"
#include "receiver/link/idle_watchdog.h"
#include "receiver/link/listener.h"
#include "receiver/link/packet_types.h"
#include "receiver/link/tx_queue.h"
#include "receiver/log/log.h"
#include "receiver/menu/power.h"
#include "receiver/secure/sec_session.h"
#include "receiver/session/dispatch.h"
#include "receiver/session/input_bridge.h"
#include "receiver/session/refusal_tally.h"
#include "receiver/session/session.h"
#include "receiver/secure/sec_envelope.h"
#include "receiver/secure/sec_handshake.h"

namespace {

constexpr std::size_t kStackFrameBytes = 512;

// Grows `buf` from `initial` by doubling until it holds `need` bytes.
bool grow(std::vector<std::uint8_t>& buf, std::size_t initial, std::size_t need) {
  std::size_t cap = buf.empty() ? initial : buf.size();
  while (cap < need) cap *= 2;
  if (cap == buf.size()) return true;
  try {
    buf.resize(cap);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

struct drain_arg {
  kx_receiver_context* ctx;
  std::uint64_t deadline_ms;
};

// More than one job waiting for the decode worker: reading more would only queue pictures behind it.
bool decoder_busy(kx_receiver_context* ctx) { return kx_decode_worker_pending(ctx->decode.worker) > 1; }

// Stops a feed when a handler wants the session closed, the pass has used its time or the decoder lags.
bool drain_should_yield(void* arg) {
  const auto* d = static_cast<const drain_arg*>(arg);
  return d->ctx->link.closing || kx_context_now(d->ctx) >= d->deadline_ms || decoder_busy(d->ctx);
}

void close_for_receive_failure(kx_receiver_context* ctx) {
  if (ctx->link.announced) {
    kx_connection_log_event("receive_closed_or_invalid", 0);
  } else {
    kx_refusal_tally_add(&ctx->handshakes.refusals, KX_REFUSAL_ENDED);
  }
  kx_session_end(ctx);
}

void start_session_parser(kx_receiver_context* ctx) {
  kx_framing_free(&ctx->link.parser);
  kx_framing_init(&ctx->link.parser, kx_dispatch_packet, ctx);
}

void handle_idle_timeout(kx_receiver_context* ctx, std::uint64_t idle_ms) {
  kx_connection_log_event("sender_idle_timeout_ms", static_cast<long long>(idle_ms));
  kx_log_error(KX_LOG_MAIN, "no data from sender for %llu ms; closing stale session",
               static_cast<unsigned long long>(idle_ms));
  if (ctx->session.hello_received) {
    const bool asleep = ctx->session.last_sleep_notice_ms != 0 &&
                        ctx->session.last_sleep_notice_ms <= ctx->link.last_rx_ms &&
                        ctx->link.last_rx_ms - ctx->session.last_sleep_notice_ms <= KX_SLEEP_NOTICE_WINDOW_MS;
    ctx->session.notice_code = asleep ? KX_NOTICE_SENDER_SLEEP : KX_NOTICE_SENDER_SILENT;
  }
  kx_session_end(ctx);
}

bool handshake_overdue(const kx_receiver_context* ctx, std::uint64_t now, std::uint64_t limit_ms) {
  return ctx->sec.session.state != KX_SEC_ESTABLISHED && now >= ctx->link.accept_ms &&
         now - ctx->link.accept_ms >= limit_ms;
}

// The idle watchdog, then the limit for sending anything and the deadline for completing the handshake.
void check_deadlines(kx_receiver_context* ctx, std::uint64_t now) {
  std::uint64_t idle_ms = 0;
  const int watchdog = kx_idle_watchdog_check(now, &ctx->link.last_rx_ms, KX_IDLE_LIMIT_MS, &idle_ms);
  if (watchdog == KX_WATCHDOG_CLOCK_BACKWARDS) {
    kx_log_error(KX_LOG_MAIN, "monotonic clock moved backwards; rebasing sender idle watchdog");
    if (ctx->link.accept_ms > now) ctx->link.accept_ms = now;
  } else if (watchdog == KX_WATCHDOG_EXPIRED) {
    handle_idle_timeout(ctx, idle_ms);
    return;
  }
  if (!ctx->link.spoke && handshake_overdue(ctx, now, KX_PREAUTH_SILENCE_LIMIT_MS)) {
    kx_refusal_tally_add(&ctx->handshakes.refusals, KX_REFUSAL_SILENT);
    kx_session_end(ctx);
    return;
  }
  if (!handshake_overdue(ctx, now, KX_HANDSHAKE_LIMIT_MS)) return;
  if (!ctx->link.announced) {
    kx_refusal_tally_add(&ctx->handshakes.refusals, KX_REFUSAL_TIMED_OUT);
    kx_session_end(ctx);
    return;
  }
  const std::uint64_t elapsed = now - ctx->link.accept_ms;
  kx_connection_log_event("handshake_timeout_ms", static_cast<long long>(elapsed));
  kx_log_error(KX_LOG_SEC, "handshake not completed %llu ms after accept; closing",
               static_cast<unsigned long long>(elapsed));
  kx_session_end(ctx);
}

}  // namespace

void kx_connection_start(kx_receiver_context* ctx, int fd, std::uint32_t peer) {
  const std::uint64_t now = kx_context_now(ctx);
  ctx->link.client_fd = fd;
  ctx->link.client_peer = peer;
  ctx->link.closing = false;
  ctx->link.spoke = false;
  ctx->link.announced = false;
  ctx->session.picture_shown = false;
  ctx->session.last_sleep_notice_ms = 0;
  ctx->link.last_rx_ms = now;
  ctx->link.accept_ms = now;
  start_session_parser(ctx);
  kx_framing_set_max_pkt_len(&ctx->link.parser, KX_FRAME_PREAUTH_MAX_LEN);
  kx_framing_set_probe_allowance(&ctx->link.parser, KX_FRAME_PROBE_MAX_PAYLOAD);
  kx_input_bridge_refresh(ctx);
  std::uint8_t hello[KX_SEC_HELLO_BYTES];
  if (kx_sec_handshake_hello(&ctx->sec.session, &ctx->sec.store, ctx->identity.receiver_id, hello) != 0) {
    ctx->link.closing = true;
    return;
  }
  kx_connection_send_raw(ctx, KX_PKT_SECURE_HELLO, hello, sizeof hello);
}

void kx_connection_announce(kx_receiver_context* ctx) {
  if (ctx->link.announced) return;
  ctx->link.announced = true;
  kx_power_set_session_awake(&ctx->menu.power, true);
  kx_log_notice(KX_LOG_MAIN, "client connected");
  kx_connection_log_event("client_connected", 0);
}

void kx_connection_finish_pass(kx_receiver_context* ctx, std::uint64_t now) {
  if (ctx->link.client_fd < 0) return;
  if (ctx->link.closing) {
    kx_session_end(ctx);
    return;
  }
  if (kx_tx_queue_flush(&ctx->link.tx, ctx->link.client_fd, now) != 0) kx_session_end(ctx);
}

bool kx_connection_read_pass(kx_receiver_context* ctx) {
  if (ctx->link.client_fd < 0) return false;
  if (ctx->link.closing) {
    kx_session_end(ctx);
    return false;
  }
  std::vector<std::uint8_t>& chunk = ctx->link.read_chunk;
  chunk.resize(KX_READ_CHUNK_BYTES);
  drain_arg arg{ctx, kx_context_now(ctx) + KX_READ_BUDGET_MS};
  const std::size_t buffered = ctx->link.parser.len;
  int fed = kx_framing_feed_until(&ctx->link.parser, nullptr, 0, drain_should_yield, &arg);
  bool activity = ctx->link.parser.len != buffered;
  if (fed < 0) {
    close_for_receive_failure(ctx);
    return true;
  }
  while (fed == 0 && !ctx->link.closing && kx_context_now(ctx) < arg.deadline_ms && !decoder_busy(ctx)) {
    const ssize_t n = read(ctx->link.client_fd, chunk.data(), chunk.size());
    if (n == 0) {
      close_for_receive_failure(ctx);
      return true;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (ctx->link.announced) kx_log_error(KX_LOG_MAIN, "read: %s", std::strerror(errno));
      close_for_receive_failure(ctx);
      return true;
    }
    activity = true;
    fed = kx_framing_feed_until(&ctx->link.parser, chunk.data(), static_cast<std::size_t>(n), drain_should_yield, &arg);
    if (fed < 0) {
      close_for_receive_failure(ctx);
      return true;
    }
  }
  const std::uint64_t now = kx_context_now(ctx);
  if (activity) {
    ctx->link.last_rx_ms = now;
    ctx->link.spoke = true;
  }
  if (ctx->link.closing) {
    kx_session_end(ctx);
    return activity;
  }
  check_deadlines(ctx, now);
  return activity;
}

void kx_connection_send_raw(kx_receiver_context* ctx, std::uint8_t type, const std::uint8_t* payload, std::size_t len) {
  if (ctx->link.client_fd < 0) return;
  if (type != KX_PKT_SECURE_HELLO && type != KX_PKT_SECURE_CHALLENGE && type != KX_PKT_SECURE_REJECT) {
    kx_log_error(KX_LOG_SEC, "refusing to send packet type=0x%02x unsealed", type);
    return;
  }
  const std::size_t frame_bytes = len + KX_FRAME_HEADER_BYTES;
  std::uint8_t stack_frame[kStackFrameBytes];
  std::vector<std::uint8_t> heap_frame;
  std::uint8_t* frame = stack_frame;
  if (frame_bytes > sizeof stack_frame) {
    heap_frame.resize(frame_bytes);
    frame = heap_frame.data();
  }
  kx_framing_put_header(frame, static_cast<std::uint32_t>(len + 1), type);
  if (len > 0) std::memcpy(frame + KX_FRAME_HEADER_BYTES, payload, len);
  if (kx_tx_queue_send(&ctx->link.tx, ctx->link.client_fd, frame, frame_bytes, kx_context_now(ctx)) != 0)
    ctx->link.closing = true;
}

void kx_connection_close(kx_receiver_context* ctx) {
  if (ctx->link.client_fd >= 0) {
    if (ctx->link.announced) kx_connection_log_event("session_closed", 0);
    close(ctx->link.client_fd);
    ctx->link.client_fd = -1;
  }
  ctx->link.closing = false;
  ctx->link.announced = false;
  kx_sec_session_reset(&ctx->sec.session);
  start_session_parser(ctx);
  kx_tx_queue_clear(&ctx->link.tx);
}

int kx_connection_send_sealed(kx_receiver_context* ctx, std::uint8_t type, const std::uint8_t* payload, std::size_t len) {
  if (ctx->link.client_fd < 0) return -1;
  if (ctx->sec.session.state != KX_SEC_ESTABLISHED) {
    kx_log_notice(KX_LOG_SEC, "dropping app packet type=0x%02x: the channel is not established", type);
    return -1;
  }
  if (!grow(ctx->sec.encrypt_buf, KX_ENCRYPT_BUF_INITIAL, len + KX_SEC_ENVELOPE_OVERHEAD)) return -1;
  std::size_t frame_len = 0;
  if (kx_sec_envelope_seal(&ctx->sec.session, type, payload, len, ctx->sec.encrypt_buf.data(),
                           ctx->sec.encrypt_buf.size(), &frame_len) != 0)
    return -1;
  if (kx_tx_queue_send(&ctx->link.tx, ctx->link.client_fd, ctx->sec.encrypt_buf.data(), frame_len,
                       kx_context_now(ctx)) != 0) {
    ctx->link.closing = true;
    return -1;
  }
  return 0;
}

int kx_connection_open_envelope(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len,
                                std::uint8_t* type, std::size_t* inner_len) {
  if (!grow(ctx->sec.decrypt_buf, KX_DECRYPT_BUF_INITIAL, len - 23)) {
    ctx->link.closing = true;
    return -1;
  }
  if (kx_sec_envelope_open(&ctx->sec.session, payload, len, type, ctx->sec.decrypt_buf.data(),
                           ctx->sec.decrypt_buf.size(), inner_len) != 0) {
    kx_log_error(KX_LOG_SEC, "AEAD decrypt failed (tamper or replay); closing");
    ctx->link.closing = true;
    return -1;
  }
  return 0;
}
