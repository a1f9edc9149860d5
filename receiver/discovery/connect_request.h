#pragma once
// The connect request the receiver publishes in its TXT record: a fresh token at most every 3 s, the
// chosen sender and whether to pair; it lapses after 15 s.

#include <cstdint>

inline constexpr std::uint64_t KX_CONNECT_TOKEN_MIN_INTERVAL_MS = 3000;
inline constexpr std::uint64_t KX_CONNECT_REQUEST_LIFETIME_MS = 15000;

struct kx_connect_request {
  std::uint64_t counter = 0;
  std::uint64_t token_ms = 0;
  std::uint64_t last_new_token_ms = 0;
  bool made_any = false;
  char token[32] = {};   // empty: none pending
  char target[32] = {};  // empty: any sender
  bool pair = false;
};

bool kx_connect_request_pending(const kx_connect_request* req);
// A new token may be made: none made yet, 3 s since the last, or the clock went back.
bool kx_connect_request_may_renew(const kx_connect_request* req, std::uint64_t now_ms);
// Makes the token "<unix seconds>-<counter>" (seconds before 1970 count as 0) for `target` (null or empty:
// any sender, then never pairing).
void kx_connect_request_make(kx_connect_request* req, std::uint64_t now_ms, std::int64_t unix_seconds,
                             const char* target, bool pair);
// A pending request whose token is 15 s old or more.
bool kx_connect_request_expired(const kx_connect_request* req, std::uint64_t now_ms);
// Token, target, pair flag and token time cleared; the counter and the last-token time stay.
void kx_connect_request_drop(kx_connect_request* req);
