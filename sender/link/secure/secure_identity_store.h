#pragma once
// The sender's long-term X25519 identity and the receiver keys it trusts, kept in two files of the
// sender's data folder and read once per process. Every operation may be called from any thread; the
// store never calls back into its callers, so callers may hold their own locks while using it.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>

#include "sender/link/secure/secure_x25519_key.h"

class KZSecureIdentityStore {
 public:
  static constexpr const char* identityFileName = "sender_identity.key";
  static constexpr const char* trustFileName = "trusted_receivers.txt";

  // The process-wide store on the default folder.
  static KZSecureIdentityStore& shared();

  // `directory` none means the default folder. Reads nothing yet.
  explicit KZSecureIdentityStore(std::optional<std::filesystem::path> directory = std::nullopt);

  KZSecureIdentityStore(const KZSecureIdentityStore&) = delete;
  KZSecureIdentityStore& operator=(const KZSecureIdentityStore&) = delete;

  // None when no folder is known (the store then keeps everything in memory).
  const std::optional<std::filesystem::path>& directory() const { return directoryURL_; }

  // The identity key; created and written on first use when the file holds no usable key.
  KZX25519PrivateKey staticPrivateKey();

  // Why the identity key file was replaced by a new key in this process (the old file kept beside it as
  // "<name>.invalid-<UTC time>"), for the status to show; none when the identity is the one on disk.
  std::optional<std::string> identityReplacement();

  // The first 16 lower-case hex characters of the identity's public key.
  std::string senderPresenceID();

  // Whether the receiver key's lower-case hex is in the trust list.
  bool isTrusted(std::span<const std::uint8_t> receiverPublicKey);

  // Adds the receiver key to the trust list and rewrites the trust file when the key is new. Throws
  // std::system_error when the file cannot be written; the key is then not trusted, so a pairing that
  // could not be kept is never reported as done.
  void trust(std::span<const std::uint8_t> receiverPublicKey);

 private:
  void ensureLoadedLocked();
  void loadIdentityLocked();
  void loadTrustedPeersLocked();
  bool setAsideInvalidIdentityLocked(const std::filesystem::path& directory, const char* reason);
  void persistIdentityKeyLocked(const KZX25519PrivateKey& key);
  std::error_code persistTrustedPeersLocked(const std::set<std::string>& peers);
  std::optional<std::filesystem::path> usableDirectoryLocked() const;

  std::mutex lock_;
  std::optional<std::filesystem::path> directoryURL_;
  std::optional<KZX25519PrivateKey> cachedPrivateKey_;
  std::set<std::string> trustedPeerHexes_;
  std::optional<std::string> identityReplacement_;
  bool loaded_ = false;
  std::error_code directoryError_;
};
