#include "receiver/storage/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "receiver/log/log.h"

namespace {

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') return entry->pw_dir;
  return {};
}

}  // namespace

int kx_paths_data_home(std::string& out) {
  // The base-directory rules ignore a relative value.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    out = xdg;
    return 0;
  }
  const std::string home = home_folder();
  if (home.empty()) return -1;
  out = home + "/.local/share";
  return 0;
}

int kx_paths_support_subfolder(const char* name, std::string& out) {
  std::string base;
  if (kx_paths_data_home(base) != 0) return -1;
  out = base + "/" + name;
  return 0;
}

int kx_paths_make_private_folder(const std::string& path) {
  if (path.empty()) return -1;
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      kx_log_error(KX_LOG_MAIN, "cannot create folder %s: %s", part.c_str(), std::strerror(errno));
      return -1;
    }
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    kx_log_error(KX_LOG_MAIN, "%s is not a folder", path.c_str());
    return -1;
  }
  if (st.st_uid != geteuid()) {
    kx_log_error(KX_LOG_MAIN, "refusing folder %s: it belongs to another user", path.c_str());
    return -1;
  }
  return 0;
}
