#include "platform/storage/private_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/log/log.h"

namespace qv::storage {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
constexpr mode_t kOthersAny = S_IRWXG | S_IRWXO;
constexpr int kTemporaryNameAttempts = 32;

const log::Logger& storageLog() {
  static const log::Logger instance("com.quorvastine.platform", "storage");
  return instance;
}

std::error_code lastError() { return {errno, std::generic_category()}; }
std::error_code refused() { return std::make_error_code(std::errc::permission_denied); }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now so that a late write error shows.
  std::error_code close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? std::error_code{} : lastError();
  }

 private:
  int fd_;
};

std::error_code refusedBecause(const std::filesystem::path& path, const char* why) {
  storageLog().error("refusing " + path.string() + ": " + why + "; it is left as it is");
  return refused();
}

// Ours alone: owned by us, nobody else may write; other read or search bits are taken away.
std::error_code makeOwnPrivate(int fd, mode_t typeBits, mode_t privateMode, const std::filesystem::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return lastError();
  if ((st.st_mode & S_IFMT) != typeBits) return refusedBecause(path, "not of the expected type");
  if (st.st_uid != ::geteuid()) return refusedBecause(path, "it belongs to another user");
  if ((st.st_mode & kOthersWrite) != 0) return refusedBecause(path, "other users may write to it");
  if ((st.st_mode & kOthersAny) == 0) return {};
  if (::fchmod(fd, privateMode) != 0) return lastError();
  char modes[32];
  std::snprintf(modes, sizeof modes, "%04o to %04o", static_cast<unsigned>(st.st_mode & 07777),
                static_cast<unsigned>(privateMode));
  storageLog().notice("made " + path.string() + " private: mode " + modes);
  return {};
}

// The folder's descriptor in `out`, once it is checked.
std::error_code openPrivateFolder(const std::filesystem::path& folder, int& out) {
  out = -1;
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return errno == ELOOP ? refusedBecause(folder, "it is a link") : lastError();
  if (auto error = makeOwnPrivate(fd.get(), S_IFDIR, kFolderMode, folder)) return error;
  out = ::dup(fd.get());
  return out >= 0 ? std::error_code{} : lastError();
}

std::string randomTemporaryName(const std::string& fileName) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return "." + fileName + ".tmp-" + suffix;
}

std::error_code createTemporary(int folderFd, const std::string& fileName, const std::string& wanted,
                                int& fd, std::string& name) {
  const int attempts = wanted.empty() ? kTemporaryNameAttempts : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    name = wanted.empty() ? randomTemporaryName(fileName) : wanted;
    fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd >= 0) return {};
    if (errno != EEXIST) return lastError();
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code writeAll(int fd, std::string_view contents) {
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastError();
    written += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code writeAndRename(int folderFd, Descriptor& file, const std::string& temporary,
                               const std::string& fileName, std::string_view contents) {
  if (auto error = writeAll(file.get(), contents)) return error;
  if (::fsync(file.get()) != 0) return lastError();
  if (auto error = file.close()) return error;
  if (::renameat(folderFd, temporary.c_str(), folderFd, fileName.c_str()) != 0) return lastError();
  return {};
}

}  // namespace

std::error_code makePrivateFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return std::make_error_code(std::errc::invalid_argument);
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), kFolderMode) != 0 && errno != EEXIST) return lastError();
  }
  int fd = -1;
  const auto error = openPrivateFolder(folder, fd);
  const Descriptor closer(fd);
  return error;
}

std::error_code replacePrivateFile(const std::filesystem::path& folder, const std::string& fileName,
                                   std::string_view contents, const std::string& temporaryName) {
  if (fileName.empty() || fileName.find('/') != std::string::npos ||
      temporaryName.find('/') != std::string::npos) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  int rawFolderFd = -1;
  if (auto error = openPrivateFolder(folder, rawFolderFd)) return error;
  const Descriptor folderFd(rawFolderFd);

  int rawFd = -1;
  std::string temporary;
  if (auto error = createTemporary(folderFd.get(), fileName, temporaryName, rawFd, temporary)) return error;
  Descriptor file(rawFd);
  if (auto error = writeAndRename(folderFd.get(), file, temporary, fileName, contents)) {
    ::unlinkat(folderFd.get(), temporary.c_str(), 0);
    return error;
  }
  return ::fsync(folderFd.get()) == 0 ? std::error_code{} : lastError();
}

std::error_code readPrivateFile(const std::filesystem::path& file, std::string& contents) {
  contents.clear();
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return errno == ELOOP ? refusedBecause(file, "it is a link") : lastError();
  if (auto error = makeOwnPrivate(fd.get(), S_IFREG, kFileMode, file)) return error;
  // Read straight into the string, grown by doubling with no copy left behind: the file may hold a key.
  std::size_t used = 0;
  contents.resize(4096);
  for (;;) {
    if (used == contents.size()) {
      std::string larger(contents.size() * 2, '\0');
      std::copy(contents.begin(), contents.end(), larger.begin());
      ::explicit_bzero(contents.data(), contents.size());
      contents.swap(larger);
    }
    const ssize_t n = ::read(fd.get(), contents.data() + used, contents.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::error_code error = lastError();
      ::explicit_bzero(contents.data(), contents.size());
      contents.clear();
      return error;
    }
    if (n == 0) {
      contents.resize(used);
      return {};
    }
    used += static_cast<std::size_t>(n);
  }
}

std::string invalidFileName(const std::string& fileName, std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return fileName + ".invalid-" + stamp;
}

std::error_code renamePrivateFile(const std::filesystem::path& folder, const std::string& fileName,
                                  const std::string& newName) {
  if (fileName.empty() || newName.empty() || fileName.find('/') != std::string::npos ||
      newName.find('/') != std::string::npos) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  int rawFolderFd = -1;
  if (auto error = openPrivateFolder(folder, rawFolderFd)) return error;
  const Descriptor folderFd(rawFolderFd);
  if (::renameat2(folderFd.get(), fileName.c_str(), folderFd.get(), newName.c_str(), RENAME_NOREPLACE) != 0) {
    return lastError();
  }
  return ::fsync(folderFd.get()) == 0 ? std::error_code{} : lastError();
}

}  // namespace qv::storage
