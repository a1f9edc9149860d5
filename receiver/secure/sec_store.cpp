#include "receiver/secure/sec_store.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "receiver/log/log.h"
#include "receiver/secure/sec_crypto.h"
#include "receiver/storage/atomic_file.h"
#include "receiver/storage/paths.h"

namespace {

constexpr std::size_t kHexKeyChars = 64;
constexpr std::size_t kIdentityReadBytes = 67;
constexpr std::size_t kTrustLineMax = 127;

std::string file_in(const kx_sec_store* store, const char* name) { return std::string(store->folder) + "/" + name; }

// 0 with the file's first bytes, 1 when there is no file, -1 when it exists but cannot be read.
int read_identity_text(const std::string& path, char* text, std::size_t cap, std::size_t* got) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    if (errno == ENOENT) return 1;
    kx_log_error(KX_LOG_SEC, "cannot read the identity key %s: %s; leaving it as it is", path.c_str(),
                 std::strerror(errno));
    return -1;
  }
  *got = std::fread(text, 1, cap, f);
  const int read_error = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (read_error == 0) return 0;
  kx_log_error(KX_LOG_SEC, "cannot read the identity key %s: %s; leaving it as it is", path.c_str(),
               std::strerror(read_error));
  return -1;
}

// A missing file, or one that holds no valid key, gets a new key; any other failure keeps the file.
int load_identity(kx_sec_store* store) {
  const std::string path = file_in(store, KX_SEC_IDENTITY_FILE);
  char text[kIdentityReadBytes] = {};
  std::size_t got = 0;
  const int read = read_identity_text(path, text, sizeof text, &got);
  const bool valid =
      read == 0 && got >= kHexKeyChars && kx_sec_hex_decode(text, kHexKeyChars, store->private_key, 32) == 0;
  kx_sec_wipe(text, sizeof text);
  if (valid) return 0;
  kx_sec_wipe(store->private_key, sizeof store->private_key);
  if (read < 0) return -1;

  randombytes_buf(store->private_key, sizeof store->private_key);
  char line[kHexKeyChars + 2];
  kx_sec_hex_encode(store->private_key, 32, line);
  line[kHexKeyChars] = '\n';
  const int written = write_file_atomic_0600(path.c_str(), line, kHexKeyChars + 1);
  kx_sec_wipe(line, sizeof line);
  if (written != 0) {
    kx_sec_wipe(store->private_key, sizeof store->private_key);
    return -1;
  }
  return 0;
}

void add_unique(kx_sec_store* store, const std::uint8_t key[32]) {
  if (kx_sec_store_is_trusted(store, key)) return;
  std::array<std::uint8_t, 32> entry{};
  std::memcpy(entry.data(), key, 32);
  store->trusted.push_back(entry);
}

void report_unreadable_trust_list(kx_sec_store* store, int error) {
  store->trust_file_unreadable = true;
  kx_log_error(KX_LOG_SEC, "cannot read the trust list in %s: %s; it is left as it is", store->folder,
               std::strerror(error));
}

void load_trust_list(kx_sec_store* store) {
  FILE* f = std::fopen(file_in(store, KX_SEC_TRUST_FILE).c_str(), "rb");
  if (f == nullptr) {
    if (errno != ENOENT) report_unreadable_trust_list(store, errno);
    return;
  }
  char line[kTrustLineMax + 2];
  bool continues_long_line = false;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const bool ended = std::strchr(line, '\n') != nullptr;
    // The tail of an over-long line is not a line of its own.
    const bool skip = continues_long_line;
    continues_long_line = !ended;
    if (skip) continue;
    const std::size_t text_len = std::strcspn(line, "\r\n");
    std::uint8_t key[32];
    if (text_len == kHexKeyChars && kx_sec_hex_decode(line, kHexKeyChars, key, sizeof key) == 0) add_unique(store, key);
  }
  if (std::ferror(f)) report_unreadable_trust_list(store, errno);
  std::fclose(f);
}

int persist_trusted_peers(const kx_sec_store* store) {
  std::string text;
  text.reserve(store->trusted.size() * (kHexKeyChars + 1));
  char hex[kHexKeyChars + 1];
  for (const auto& key : store->trusted) {
    kx_sec_hex_encode(key.data(), key.size(), hex);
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
  kx_sec_x25519_base(store->public_key, store->private_key);
  store->trusted.reserve(8);
  load_trust_list(store);
  return 0;
}

void kx_sec_store_close(kx_sec_store* store) {
  if (store == nullptr) return;
  kx_sec_wipe(store->private_key, sizeof store->private_key);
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
  if (kx_sec_hex_decode(sender_id, 16, prefix, sizeof prefix) != 0) return 0;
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
