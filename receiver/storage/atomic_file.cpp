#include "receiver/storage/atomic_file.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/storage/private_storage.h"
#include "receiver/log/log.h"

int write_file_atomic_0600(const char* path, const void* bytes, std::size_t len) {
  if (path == nullptr) return -1;
  const std::filesystem::path file(path);
  const std::error_code error = qv::storage::replacePrivateFile(
      file.parent_path(), file.filename().string(), std::string_view(static_cast<const char*>(bytes), len));
  if (!error) return 0;
  kx_log_error(KX_LOG_MAIN, "cannot write %s: %s", path, error.message().c_str());
  return -1;
}

int read_private_file(const std::string& path, std::string& contents) {
  const std::error_code error = qv::storage::readPrivateFile(path, contents);
  if (!error) return 0;
  if (error == std::errc::no_such_file_or_directory) return 1;
  kx_log_error(KX_LOG_MAIN, "cannot read %s: %s; it is left as it is", path.c_str(), error.message().c_str());
  return -1;
}
