#include "receiver/storage/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/storage/private_storage.h"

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
  if (const std::error_code error = qv::storage::makePrivateFolder(path)) {
    kx_log_error(KX_LOG_MAIN, "cannot use folder %s: %s", path.c_str(), error.message().c_str());
    return -1;
  }
  return 0;
}

int kx_paths_runtime_folder(std::string& out) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    out = std::string(runtime) + "/quorvastine-receiver";
  } else {
    // Without a runtime folder, a private one of our own in the temporary folder; a folder of that name that
    // another user made is refused by the check below.
    std::error_code ignored;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ignored);
    if (temporary.empty()) temporary = "/tmp";
    out = (temporary / ("quorvastine-receiver-" + std::to_string(getuid()))).string();
  }
  return kx_paths_make_private_folder(out);
}
