#include "platform/defaults/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>

namespace qv::defaults {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr int kTempNameAttempts = 32;

// Reads errno before anything else can change it; callers pass strings that already exist.
[[noreturn]] void fail(std::string_view action, const std::string& subject) {
  const int error = errno;
  throw std::system_error(error, std::generic_category(), std::string(action) + " " + subject);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now so that a failing close (a late write error) is seen.
  void close(const std::string& name) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("close", name);
  }

 private:
  int fd_;
};

std::string temporaryName(const std::string& fileName) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return "." + fileName + ".tmp-" + suffix;
}

// Opens a new temporary file beside the target; never follows or reuses an existing name.
std::pair<int, std::string> createTemporary(int folderFd, const std::string& fileName) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string name = temporaryName(fileName);
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd >= 0) return {fd, std::move(name)};
    if (errno != EEXIST) fail("create a temporary file for", fileName);
  }
  errno = EEXIST;
  fail("find a free temporary name for", fileName);
}

void writeAll(int fd, const std::string& contents, const std::string& name) {
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("write", name);
    written += static_cast<std::size_t>(n);
  }
}

void checkOwnFolder(int folderFd, const std::filesystem::path& folder) {
  struct stat st {};
  if (::fstat(folderFd, &st) != 0) fail("inspect", folder.native());
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    fail("use", folder.native());
  }
  if (st.st_uid != ::geteuid()) {
    errno = EPERM;
    fail("use a folder of another user:", folder.native());
  }
}

}  // namespace

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail("open", file.native());
  }
  std::string contents;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("read", file.native());
    if (n == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(n));
  }
}

void makePrivateFolder(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), kFolderMode) != 0 && errno != EEXIST) fail("create", partial.native());
  }
  const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) fail("open", folder.native());
  checkOwnFolder(fd.get(), folder);
}

void replaceFileAtomically(const std::filesystem::path& folder, const std::string& fileName,
                           const std::string& contents) {
  Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.get() < 0) fail("open", folder.native());
  checkOwnFolder(folderFd.get(), folder);

  auto [rawFd, tempName] = createTemporary(folderFd.get(), fileName);
  Descriptor file(rawFd);
  try {
    writeAll(file.get(), contents, tempName);
    if (::fsync(file.get()) != 0) fail("sync", tempName);
    file.close(tempName);
    if (::renameat(folderFd.get(), tempName.c_str(), folderFd.get(), fileName.c_str()) != 0) {
      fail("rename over", fileName);
    }
  } catch (...) {
    ::unlinkat(folderFd.get(), tempName.c_str(), 0);
    throw;
  }
  if (::fsync(folderFd.get()) != 0) fail("sync", folder.native());
}

}  // namespace qv::defaults
