#pragma once
// The receiver's identity and trust store: "receiver_identity.key" and "trusted_peers.txt" in one folder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr const char* KX_SEC_IDENTITY_FILE = "receiver_identity.key";
inline constexpr const char* KX_SEC_TRUST_FILE = "trusted_peers.txt";
inline constexpr std::size_t KX_SEC_MAX_FOLDER = 511;

struct kx_sec_store {
  char folder[KX_SEC_MAX_FOLDER + 1] = {};
  std::uint8_t private_key[32] = {};
  std::uint8_t public_key[32] = {};
  std::vector<std::array<std::uint8_t, 32>> trusted;
  // The trust file exists but could not be read: it is never rewritten, so no trusted peer is lost.
  bool trust_file_unreadable = false;
  // Why the identity key was replaced by a new one at open (the old file kept beside it), or null.
  const char* identity_replaced = nullptr;
};

// Creates the folder (0700), loads or creates the identity key and loads the trust list. 0 or -1.
[[nodiscard]] int kx_sec_store_open(kx_sec_store* store, const char* folder);
// Zeroes the private key and forgets the trust list.
void kx_sec_store_close(kx_sec_store* store);

[[nodiscard]] int kx_sec_store_is_trusted(const kx_sec_store* store, const std::uint8_t key[32]);
// 1 when the sender ID's first 16 hex characters are the first 8 bytes of a trusted key.
[[nodiscard]] int kx_sec_store_has_prefix_hex(const kx_sec_store* store, const char* sender_id);
// Adds the key (0 when already present) and rewrites the trust file; -1 when the file could not be
// written or could not be read at start (the key stays trusted in memory for this run).
[[nodiscard]] int kx_sec_store_trust_peer(kx_sec_store* store, const std::uint8_t key[32]);
