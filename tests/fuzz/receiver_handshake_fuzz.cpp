// Hands the input to the receiver's secure session as the sender's reply, as a pairing confirmation
// after a PIN challenge, and as an envelope on an established channel. Nothing may crash, and no input
// may establish the channel without knowing a key.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "receiver/secure/sec_crypto.h"
#include "receiver/secure/sec_envelope.h"
#include "receiver/secure/sec_handshake.h"
#include "receiver/secure/sec_session.h"
#include "receiver/secure/sec_store.h"

namespace {

// Deterministic randomness, so that every run of an input takes the same path.
std::uint64_t g_counter = 0;
const char* random_name() { return "fuzz"; }
std::uint32_t random_word() {
  g_counter = g_counter * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<std::uint32_t>(g_counter >> 32);
}
void random_stir() {}
std::uint32_t random_uniform(std::uint32_t upper) { return upper == 0 ? 0 : random_word() % upper; }
void random_fill(void* buf, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(buf);
  for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<std::uint8_t>(random_word());
}
int random_close() { return 0; }
randombytes_implementation g_random = {random_name, random_word, random_stir, random_uniform, random_fill, random_close};

kx_sec_store make_store() {
  kx_sec_store store;
  random_fill(store.private_key, 32);
  kx_sec_crypto_x25519_base(store.public_key, store.private_key);
  std::array<std::uint8_t, 32> trusted{};
  random_fill(trusted.data(), trusted.size());
  store.trusted.push_back(trusted);
  return store;
}

void fuzz_reply_and_confirm(kx_sec_store* store, const std::uint8_t* data, std::size_t size) {
  kx_sec_session session;
  kx_sec_session_init(&session);
  std::uint8_t hello[KX_SEC_HELLO_BYTES];
  if (kx_sec_handshake_hello(&session, store, "", hello) != 0) std::abort();
  std::uint8_t challenge[KX_SEC_CHALLENGE_PIN_BYTES];
  std::size_t challenge_len = 0;
  const char* reason = nullptr;
  const std::size_t reply_len = size < KX_SEC_REPLY_BYTES ? size : KX_SEC_REPLY_BYTES;
  const int rc = kx_sec_handshake_reply(&session, store, data, reply_len, 1000, challenge, sizeof challenge, &challenge_len,
                                    &reason);
  if (rc == KX_SEC_PAIRED_DONE) std::abort();  // mode 1 needs a trusted key and its MAC
  if (rc < 0 && reason == nullptr) std::abort();
  if (rc == KX_SEC_PIN_CHALLENGE) {
    bool saved = false;
    const int confirmed = kx_sec_handshake_confirm(&session, store, data + reply_len, size - reply_len, 2000, &saved, &reason);
    if (confirmed == KX_SEC_PAIRED_DONE) std::abort();  // the confirmation needs the derived MAC key
  }
}

void fuzz_envelope(const std::uint8_t* data, std::size_t size) {
  kx_sec_session session;
  kx_sec_session_init(&session);
  session.state = KX_SEC_ESTABLISHED;
  random_fill(session.recv_key, 32);
  std::uint8_t out[4096];
  std::uint8_t type = 0;
  std::size_t out_len = 0;
  if (kx_sec_envelope_open(&session, data, size, &type, out, sizeof out, &out_len) == 0) std::abort();
  if (session.recv_seq != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  randombytes_set_implementation(&g_random);
  return kx_sec_crypto_init();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_counter = 0;
  static kx_sec_store store = make_store();
  fuzz_reply_and_confirm(&store, data, size);
  fuzz_envelope(data, size);
  return 0;
}
