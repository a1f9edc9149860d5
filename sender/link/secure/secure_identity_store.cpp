#include "sender/link/secure/secure_identity_store.h"

#include <openssl/crypto.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "platform/log/log.h"
#include "platform/storage/private_storage.h"
#include "sender/link/secure/secure_crypto.h"
#include "sender/link/secure/secure_data_folder.h"
#include "sender/texts/plain_text.h"

namespace {

constexpr std::size_t keyHexLength = 64;
constexpr std::size_t presenceIDLength = 16;

const qv::log::Logger& storeLog() {
  static const qv::log::Logger logger("com.quorvastine.sender", "identity");
  return logger;
}


// Length in bytes of the line break starting at `at`, or 0: LF, CR, VT, FF, and in UTF-8 NEL, LS, PS.
std::size_t lineBreakLength(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return 0;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (const std::size_t breakLength = lineBreakLength(text, at); breakLength > 0) {
      if (at > start) lines.push_back(text.substr(start, at - start));
      at += breakLength;
      start = at;
    } else {
      ++at;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Why a key file that could be read holds no key.
const char* invalidKeyReason(std::string_view text) {
  const std::string_view key = kxTrimmedText(text);
  if (key.empty()) return "was empty";
  if (key.size() < keyHexLength) return "was cut short";
  return "held no key";
}

std::string trustFileText(const std::set<std::string>& peers) {
  std::string text;
  for (const auto& peer : peers) text += peer + "\n";
  return text;
}

}  // namespace

KZSecureIdentityStore& KZSecureIdentityStore::shared() {
  static KZSecureIdentityStore store;
  return store;
}

KZSecureIdentityStore::KZSecureIdentityStore(std::optional<std::filesystem::path> directory)
    : directoryURL_(directory ? std::move(directory) : KZSecureDataFolder::defaultDirectory()) {}

std::optional<std::string> KZSecureIdentityStore::identityReplacement() {
  std::lock_guard guard(lock_);
  ensureLoadedLocked();
  return identityReplacement_;
}

KZX25519PrivateKey KZSecureIdentityStore::staticPrivateKey() {
  std::lock_guard guard(lock_);
  ensureLoadedLocked();
  return *cachedPrivateKey_;
}

std::string KZSecureIdentityStore::senderPresenceID() {
  return KZSecureCrypto::hexEncode(staticPrivateKey().publicKey()).substr(0, presenceIDLength);
}

bool KZSecureIdentityStore::isTrusted(std::span<const std::uint8_t> receiverPublicKey) {
  std::lock_guard guard(lock_);
  ensureLoadedLocked();
  return trustedPeerHexes_.contains(KZSecureCrypto::hexEncode(receiverPublicKey));
}

void KZSecureIdentityStore::trust(std::span<const std::uint8_t> receiverPublicKey) {
  std::lock_guard guard(lock_);
  ensureLoadedLocked();
  std::string hex = KZSecureCrypto::hexEncode(receiverPublicKey);
  if (trustedPeerHexes_.contains(hex)) return;
  std::set<std::string> updated = trustedPeerHexes_;
  updated.insert(hex);
  if (const std::error_code error = persistTrustedPeersLocked(updated)) {
    storeLog().error(std::string("trust list not written: ") + error.message());
    throw std::system_error(error, trustFileName);
  }
  trustedPeerHexes_ = std::move(updated);
}

void KZSecureIdentityStore::ensureLoadedLocked() {
  if (loaded_) return;
  loaded_ = true;
  if (!directoryURL_) {
    directoryError_ = std::make_error_code(std::errc::no_such_file_or_directory);
    storeLog().error("no data folder: identity and trust are kept in memory only");
  } else if ((directoryError_ = qv::storage::makePrivateFolder(*directoryURL_))) {
    storeLog().error("data folder " + directoryURL_->string() + " refused: " + directoryError_.message());
  }
  loadIdentityLocked();
  loadTrustedPeersLocked();
}

std::optional<std::filesystem::path> KZSecureIdentityStore::usableDirectoryLocked() const {
  if (directoryError_) return std::nullopt;
  return directoryURL_;
}

// A new key replaces the file only when there is none or it holds no valid key: a file that cannot be
// read is left alone, and this run uses a key of its own.
void KZSecureIdentityStore::loadIdentityLocked() {
  if (auto directory = usableDirectoryLocked()) {
    std::string text;
    const std::error_code error = qv::storage::readPrivateFile(*directory / identityFileName, text);
    const char* invalid = nullptr;
    if (!error) {
      auto raw = KZSecureCrypto::hexDecode(kxTrimmedText(text));
      if (raw && raw->size() == 32) cachedPrivateKey_ = KZX25519PrivateKey::fromRawRepresentation(*raw);
      if (raw) OPENSSL_cleanse(raw->data(), raw->size());
      if (!cachedPrivateKey_) invalid = invalidKeyReason(text);
    }
    OPENSSL_cleanse(text.data(), text.size());
    if (cachedPrivateKey_) return;
    if (error && error != std::errc::no_such_file_or_directory) {
      storeLog().error("identity key not read: " + error.message() + "; the file is left alone");
      cachedPrivateKey_ = KZX25519PrivateKey::generate();
      return;
    }
    if (invalid != nullptr && !setAsideInvalidIdentityLocked(*directory, invalid)) {
      cachedPrivateKey_ = KZX25519PrivateKey::generate();
      return;
    }
  }
  cachedPrivateKey_ = KZX25519PrivateKey::generate();
  persistIdentityKeyLocked(*cachedPrivateKey_);
}

// Keeps the invalid file beside the new one, so the identity it may have held is not lost. False when it
// cannot be kept: the file is then left alone and this run uses a key of its own.
bool KZSecureIdentityStore::setAsideInvalidIdentityLocked(const std::filesystem::path& directory, const char* reason) {
  const std::string kept = qv::storage::invalidFileName(identityFileName, std::chrono::system_clock::now());
  if (const std::error_code error = qv::storage::renamePrivateFile(directory, identityFileName, kept)) {
    storeLog().error(std::string("identity key ") + reason + " but cannot be kept as " + kept + ": " +
                     error.message() + "; the file is left alone");
    return false;
  }
  storeLog().notice(std::string("identity changed: the identity key ") + reason +
                    "; a new one replaces it, the old file is kept as " + (directory / kept).string() +
                    ", and paired receivers must pair again");
  identityReplacement_ = reason;
  return true;
}

void KZSecureIdentityStore::loadTrustedPeersLocked() {
  auto directory = usableDirectoryLocked();
  if (!directory) return;
  std::string text;
  if (const std::error_code error = qv::storage::readPrivateFile(*directory / trustFileName, text)) {
    if (error != std::errc::no_such_file_or_directory) storeLog().error("trust list not read: " + error.message());
    return;
  }
  for (std::string_view line : splitLines(text)) {
    const std::string_view entry = kxTrimmedText(line);
    if (entry.size() == keyHexLength) trustedPeerHexes_.insert(kxAsciiLowercased(entry));
  }
}

void KZSecureIdentityStore::persistIdentityKeyLocked(const KZX25519PrivateKey& key) {
  auto directory = usableDirectoryLocked();
  if (!directory) return;
  KZSecureBytes32 raw = key.rawRepresentation();
  std::string text = KZSecureCrypto::hexEncode(raw) + "\n";
  const std::error_code error = qv::storage::replacePrivateFile(*directory, identityFileName, text);
  OPENSSL_cleanse(raw.data(), raw.size());
  OPENSSL_cleanse(text.data(), text.size());
  // The key stays in memory for this process; the next launch makes another one if it was not kept.
  if (error) storeLog().error(std::string("identity key not written: ") + error.message());
}

std::error_code KZSecureIdentityStore::persistTrustedPeersLocked(const std::set<std::string>& peers) {
  auto directory = usableDirectoryLocked();
  if (!directory) return directoryError_;
  return qv::storage::replacePrivateFile(*directory, trustFileName, trustFileText(peers));
}
