#include "receiver/secure/sec_session.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "receiver/secure/sec_crypto.h"

namespace {

constexpr std::uint32_t kPinSpace = 1000000;

void draw_pin(kx_sec_session* s) {
  std::snprintf(s->pin, sizeof s->pin, "%06u", static_cast<unsigned>(randombytes_uniform(kPinSpace)));
  s->failed_confirms = 0;
  s->pin_replies = 0;
}

}  // namespace

std::uint64_t kx_sec_session_now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void kx_sec_session_init(kx_sec_session* session) {
  kx_sec_crypto_wipe(session, sizeof *session);
  draw_pin(session);
}

std::uint64_t kx_sec_session_lockout_remaining_ms(const kx_sec_session* session, std::uint64_t now_ms) {
  if (session->lockout_end_ms == 0 || now_ms >= session->lockout_end_ms) return 0;
  return session->lockout_end_ms - now_ms;
}

void kx_sec_session_copy_pin(kx_sec_session* to, const kx_sec_session* from) {
  std::memcpy(to->pin, from->pin, sizeof to->pin);
  to->failed_confirms = from->failed_confirms;
  to->pin_replies = from->pin_replies;
  to->lockout_level = from->lockout_level;
  to->lockout_end_ms = from->lockout_end_ms;
}

void kx_sec_session_reset(kx_sec_session* session) {
  char pin[sizeof session->pin];
  std::memcpy(pin, session->pin, sizeof pin);
  const std::uint32_t failed = session->failed_confirms;
  const std::uint32_t replies = session->pin_replies;
  const std::uint32_t level = session->lockout_level;
  const std::uint64_t end = session->lockout_end_ms;
  kx_sec_crypto_wipe(session, sizeof *session);
  std::memcpy(session->pin, pin, sizeof pin);
  session->failed_confirms = failed;
  session->pin_replies = replies;
  session->lockout_level = level;
  session->lockout_end_ms = end;
  session->state = KX_SEC_IDLE;
}

int kx_sec_session_set_pairing_pin(kx_sec_session* session, const char* text) {
  if (text == nullptr || std::strlen(text) != KX_SEC_PIN_DIGITS) return -1;
  for (std::size_t i = 0; i < KX_SEC_PIN_DIGITS; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
  }
  if (std::strcmp(session->pin, text) != 0) {
    session->failed_confirms = 0;
    session->pin_replies = 0;
  }
  std::memcpy(session->pin, text, KX_SEC_PIN_DIGITS + 1);
  return 0;
}

void kx_sec_session_paired(kx_sec_session* session) {
  session->lockout_level = 0;
  session->lockout_end_ms = 0;
  draw_pin(session);
  session->send_seq = 0;
  session->recv_seq = 0;
  session->state = KX_SEC_ESTABLISHED;
}

void kx_sec_session_lock_out(kx_sec_session* session, std::uint64_t now_ms) {
  draw_pin(session);
  session->lockout_level = std::min(session->lockout_level + 1, KX_SEC_MAX_LOCKOUT_LEVEL);
  const std::uint64_t duration = std::min(KX_SEC_LOCKOUT_BASE_MS << (session->lockout_level - 1), KX_SEC_LOCKOUT_MAX_MS);
  session->lockout_end_ms = now_ms + duration;
}
