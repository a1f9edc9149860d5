#include "receiver/discovery/connect_request.h"

#include <cstdio>

bool kx_connect_request_pending(const kx_connect_request* req) { return req->token[0] != '\0'; }

bool kx_connect_request_may_renew(const kx_connect_request* req, std::uint64_t now_ms) {
  if (!req->made_any || now_ms < req->last_new_token_ms) return true;
  return now_ms - req->last_new_token_ms >= KX_CONNECT_TOKEN_MIN_INTERVAL_MS;
}

void kx_connect_request_make(kx_connect_request* req, std::uint64_t now_ms, std::int64_t unix_seconds,
                             const char* target, bool pair) {
  ++req->counter;
  req->made_any = true;
  req->token_ms = now_ms;
  req->last_new_token_ms = now_ms;
  std::snprintf(req->token, sizeof req->token, "%lld-%llu", static_cast<long long>(unix_seconds < 0 ? 0 : unix_seconds),
                static_cast<unsigned long long>(req->counter));
  const bool targeted = target != nullptr && target[0] != '\0';
  std::snprintf(req->target, sizeof req->target, "%s", targeted ? target : "");
  req->pair = targeted && pair;
}

bool kx_connect_request_expired(const kx_connect_request* req, std::uint64_t now_ms) {
  if (!kx_connect_request_pending(req)) return false;
  return now_ms >= req->token_ms && now_ms - req->token_ms >= KX_CONNECT_REQUEST_LIFETIME_MS;
}

void kx_connect_request_drop(kx_connect_request* req) {
  req->token[0] = '\0';
  req->target[0] = '\0';
  req->pair = false;
  req->token_ms = 0;
}
