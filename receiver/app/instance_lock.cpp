#include "receiver/app/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "receiver/log/log.h"
#include "receiver/storage/paths.h"

namespace {

// The same folder reached by another spelling (a link, a relative path) gets the same name.
int lock_path(const std::string& folder, std::string& out) {
  if (kx_paths_make_private_folder(folder) != 0) return -1;
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    kx_log_error(KX_LOG_MAIN, "cannot use folder %s: %s", folder.c_str(), std::strerror(errno));
    return -1;
  }
  std::string runtime;
  if (kx_paths_runtime_folder(runtime) != 0) return -1;
  char name[64];
  std::snprintf(name, sizeof name, "/folder-%llx-%llx.lock", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  out = runtime + name;
  return 0;
}

}  // namespace

int kx_instance_lock_acquire(const std::string& folder) {
  std::string path;
  if (lock_path(folder, path) != 0) return -1;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    kx_log_error(KX_LOG_MAIN, "cannot open lock file %s: %s", path.c_str(), std::strerror(errno));
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  const int error = errno;
  close(fd);
  if (error == EWOULDBLOCK) return KX_INSTANCE_LOCK_HELD;
  kx_log_error(KX_LOG_MAIN, "cannot lock %s: %s", path.c_str(), std::strerror(error));
  return -1;
}

void kx_instance_lock_release(int fd) {
  if (fd >= 0) close(fd);
}
