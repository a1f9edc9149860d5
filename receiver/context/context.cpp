#include "receiver/context/context.h"

#include "receiver/secure/sec_session.h"

std::uint64_t kx_context_now(const kx_receiver_context* ctx) {
  return ctx->clock.now_ms != nullptr ? ctx->clock.now_ms(ctx->clock.arg) : kx_sec_session_now_ms();
}
