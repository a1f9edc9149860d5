#include "receiver/storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int open_exclusive(const char* path) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(path, flags, 0600);
  if (fd < 0 && errno == EEXIST) {
    // A leftover of an earlier process that had our process ID; unlink never follows a link.
    unlink(path);
    fd = open(path, flags, 0600);
  }
  return fd;
}

int write_all(int fd, const void* bytes, std::size_t len) {
  const char* p = static_cast<const char*>(bytes);
  while (len > 0) {
    const ssize_t n = write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return 0;
}

void sync_parent_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

int write_file_atomic_0600(const char* path, const void* bytes, std::size_t len) {
  if (path == nullptr || std::strlen(path) > KX_SEC_MAX_FILE_PATH) return -1;
  char tmp[KX_SEC_MAX_FILE_PATH + 32];
  std::snprintf(tmp, sizeof tmp, "%s.tmp.%d", path, static_cast<int>(getpid()));

  const int fd = open_exclusive(tmp);
  if (fd < 0) return -1;
  // The creation mode passes through the umask; the file must end up exactly 0600.
  if (write_all(fd, bytes, len) != 0 || fchmod(fd, 0600) != 0 || fsync(fd) != 0) {
    close(fd);
    unlink(tmp);
    return -1;
  }
  if (close(fd) != 0 || rename(tmp, path) != 0) {
    unlink(tmp);
    return -1;
  }
  sync_parent_folder(path);
  return 0;
}
