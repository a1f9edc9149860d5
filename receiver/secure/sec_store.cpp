#include "receiver/secure/sec_store.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/storage/private_storage.h"
#include "receiver/log/log.h"
#include "receiver/secure/sec_crypto.h"
#include "receiver/storage/atomic_file.h"
#include "receiver/storage/paths.h"

namespace {

constexpr std::size_t kHexKeyChars = 64;
constexpr std::size_t kTrustLineMax = 127;

std::string file_in(const kx_sec_store* store, const char* name) { return std::string(store->folder) + "/" + name; }

// Why a key file that could be read holds no key.
const char* invalid_identity_reason(const std::string& text) {
  if (text.empty()) return "was empty";
  if (text.size() < kHexKeyChars) return "was cut short";
  return "held no key";
}

// Keeps the invalid file beside the new one, so the identity it may have held is not lost.
int set_aside_invalid_identity(kx_sec_store* store, const char* reason) {
  const std::string kept = qv::storage::invalidFileName(KX_SEC_IDENTITY_FILE, std::chrono::system_clock::now());
  if (const std::error_code error = qv::storage::renamePrivateFile(store->folder, KX_SEC_IDENTITY_FILE, kept)) {
    kx_log_error(KX_LOG_SEC, "the identity key in %s %s but cannot be kept as %s: %s; leaving it as it is",
                 store->folder, reason, kept.c_str(), error.message().c_str());
    return -1;
  }
  kx_log_notice(KX_LOG_SEC,
                "identity changed: the identity key %s; a new one replaces it, the old file is kept as %s/%s, "
                "and paired senders must pair again",
                reason, store->folder, kept.c_str());
  store->identity_replaced = reason;
  return 0;
}

int create_identity(kx_sec_store* store, const std::string& path) {
  randombytes_buf(store->private_key, sizeof store->private_key);
  char line[kHexKeyChars + 2];
  kx_sec_crypto_hex_encode(store->private_key, 32, line);
  line[kHexKeyChars] = '\n';
  const int written = write_file_atomic_0600(path.c_str(), line, kHexKeyChars + 1);
  kx_sec_crypto_wipe(line, sizeof line);
  if (written == 0) return 0;
  kx_sec_crypto_wipe(store->private_key, sizeof store->private_key);
  return -1;
}

// A missing file, or one that holds no valid key, gets a new key; any other failure keeps the file.
int load_identity(kx_sec_store* store) {
  const std::string path = file_in(store, KX_SEC_IDENTITY_FILE);
  std::string text;
  const int read = read_private_file(path, text);
  const bool valid = read == 0 && text.size() >= kHexKeyChars &&
                     kx_sec_crypto_hex_decode(text.data(), kHexKeyChars, store->private_key, 32) == 0;
  const char* reason = read == 0 && !valid ? invalid_identity_reason(text) : nullptr;
  kx_sec_crypto_wipe(text.data(), text.size());
  if (valid) return 0;
  kx_sec_crypto_wipe(store->private_key, sizeof store->private_key);
  if (read < 0) return -1;
  if (reason != nullptr && set_aside_invalid_identity(store, reason) != 0) return -1;
  return create_identity(store, path);
}

void add_unique(kx_sec_store* store, const std::uint8_t key[32]) {
  if (kx_sec_store_is_trusted(store, key)) return;
  std::array<std::uint8_t, 32> entry{};
  std::memcpy(entry.data(), key, 32);
  store->trusted.push_back(entry);
}

// Lines end at kTrustLineMax characters: a longer line holds no key.
void load_trust_list(kx_sec_store* store) {
  std::string text;
  const int read = read_private_file(file_in(store, KX_SEC_TRUST_FILE), text);
  if (read != 0) {
    store->trust_file_unreadable = read < 0;
    return;
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.size() > kTrustLineMax) continue;
    const std::string_view key_text = line.substr(0, line.find_first_of(std::string_view("\r\0", 2)));
    std::uint8_t key[32];
    if (key_text.size() == kHexKeyChars && kx_sec_crypto_hex_decode(key_text.data(), kHexKeyChars, key, sizeof key) == 0)
      add_unique(store, key);
  }
}

int persist_trusted_peers(const kx_sec_store* store) {
  std::string text;
  text.reserve(store->trusted.size() * (kHexKeyChars + 1));
  char hex[kHexKeyChars + 1];
  for (const auto& key : store->trusted) {
    kx_sec_crypto_hex_encode(key.data(), key.size(), hex);
    text.append(hex, kHexKeyChars);
    text.push_back('\n');
  }
  return write_file_atomic_0600(file_in(store, KX_SEC_TRUST_FILE).c_str(), text.data(), text.size());
}

}  // namespace

int kx_sec_store_open(kx_sec_store* store, const char* folder) {
  if (store == nullptr || folder == nullptr || folder[0] == '\0') return -1;
  *store = kx_sec_store{};
  if (kx_sec_crypto_init() != 0) return -1;
  if (std::strlen(folder) > KX_SEC_MAX_FOLDER) return -1;
  std::strcpy(store->folder, folder);
  if (kx_paths_make_private_folder(folder) != 0) return -1;
  if (load_identity(store) != 0) return -1;
  kx_sec_crypto_x25519_base(store->public_key, store->private_key);
  store->trusted.reserve(8);
  load_trust_list(store);
  return 0;
}

void kx_sec_store_close(kx_sec_store* store) {
  if (store == nullptr) return;
  kx_sec_crypto_wipe(store->private_key, sizeof store->private_key);
  *store = kx_sec_store{};
}

int kx_sec_store_is_trusted(const kx_sec_store* store, const std::uint8_t key[32]) {
  int found = 0;
  for (const auto& entry : store->trusted) found |= sodium_memcmp(entry.data(), key, 32) == 0;
  return found;
}

int kx_sec_store_has_prefix_hex(const kx_sec_store* store, const char* sender_id) {
  if (sender_id == nullptr || std::strlen(sender_id) < 16) return 0;
  std::uint8_t prefix[8];
  if (kx_sec_crypto_hex_decode(sender_id, 16, prefix, sizeof prefix) != 0) return 0;
  for (const auto& entry : store->trusted) {
    if (std::memcmp(entry.data(), prefix, sizeof prefix) == 0) return 1;
  }
  return 0;
}

int kx_sec_store_trust_peer(kx_sec_store* store, const std::uint8_t key[32]) {
  if (kx_sec_store_is_trusted(store, key)) return 0;
  add_unique(store, key);
  if (store->trust_file_unreadable) return -1;
  return persist_trusted_peers(store) == 0 ? 0 : -1;
}
