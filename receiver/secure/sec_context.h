#pragma once
// The secure module's room in the receiver context: identity and trust, the channel state and the
// envelope buffers.

#include <cstdint>
#include <vector>

#include "receiver/secure/sec_session.h"
#include "receiver/secure/sec_store.h"

struct kx_sec_context {
  kx_sec_store store;
  kx_sec_session session;
  std::vector<std::uint8_t> decrypt_buf;
  std::vector<std::uint8_t> encrypt_buf;
};
