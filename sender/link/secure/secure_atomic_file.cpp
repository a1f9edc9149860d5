#include "sender/link/secure/secure_atomic_file.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "sender/link/secure/secure_crypto.h"

namespace KZSecureAtomicFile {

namespace {

constexpr int createAttempts = 8;

std::error_code lastError() { return {errno, std::generic_category()}; }

std::filesystem::path temporaryName(const std::filesystem::path& target) {
  std::uint8_t random[8] = {};
  RAND_bytes(random, sizeof random);
  return target.string() + ".tmp." + std::to_string(::getpid()) + "." + KZSecureCrypto::hexEncode(random);
}

std::error_code writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::error_code write0600(const std::filesystem::path& target, std::string_view content) {
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < createAttempts && fd < 0; ++attempt) {
    temporary = temporaryName(target);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return lastError();
  }
  if (fd < 0) return lastError();

  std::error_code error = writeAll(fd, content);
  if (!error && ::fchmod(fd, 0600) != 0) error = lastError();
  if (!error && ::fsync(fd) != 0) error = lastError();
  if (::close(fd) != 0 && !error) error = lastError();
  if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = lastError();
  if (error) ::unlink(temporary.c_str());
  return error;
}

}  // namespace KZSecureAtomicFile
