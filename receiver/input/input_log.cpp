#include "receiver/input/input_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "receiver/input/input_event.h"
#include "receiver/log/log.h"
#include "receiver/storage/paths.h"
#include "receiver/wire/log_text.h"

namespace {

constexpr const char* kLogsFolder = "Logs";
constexpr const char* kLogFile = "input-debug.log";

std::string folder_path() {
  std::string folder;
  if (kx_paths_support_subfolder(KX_PATHS_RECEIVER_FOLDER, folder) != 0) return {};
  return folder + "/" + kLogsFolder;
}

void rotate_if_full(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) < KX_INPUT_LOG_ROTATE_BYTES) return;
  const std::string old = path + ".1";
  if (rename(path.c_str(), old.c_str()) != 0)
    kx_log_error(KX_LOG_INPUT, "rotating the input log: %s", std::strerror(errno));
}

void append_line(const char* message) {
  const std::string folder = folder_path();
  if (folder.empty() || kx_paths_make_private_folder(folder) != 0) return;
  const std::string path = folder + "/" + kLogFile;
  rotate_if_full(path);
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char stamp[64] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  char line[KX_INPUT_LOG_LINE_MAX + 80];
  const int n = std::snprintf(line, sizeof line, "%s %s\n", stamp, message);
  if (n > 0) {
    const std::size_t len = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
    if (write(fd, line, len) < 0) kx_log_error(KX_LOG_INPUT, "writing the input log: %s", std::strerror(errno));
  }
  close(fd);
}

}  // namespace

void kx_input_log_write(const char* format, ...) {
  char message[KX_INPUT_LOG_LINE_MAX + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  kx_log_bare(qv::log::Level::info, KX_LOG_INPUT, message);
  append_line(message);
}

void kx_input_log_received(std::uint64_t n, std::string_view kind, std::size_t len) {
  if (!kx_input_log_sampled(n)) return;
  // A key event's length tells how many digits its key code has.
  if (kind == kx_input_event_kind_name(KX_INPUT_KEY_DOWN) || kind == kx_input_event_kind_name(KX_INPUT_KEY_UP)) {
    kx_input_log_write("[input][sender->receiver] received kind=%s", kx_log_text(kind).c_str());
    return;
  }
  kx_input_log_write("[input][sender->receiver] received kind=%s len=%zu", kx_log_text(kind).c_str(), len);
}

std::string kx_input_log_path() {
  const std::string folder = folder_path();
  return folder.empty() ? std::string() : folder + "/" + kLogFile;
}

bool kx_input_log_sampled(std::uint64_t n) { return n <= 20 || n % 100 == 0; }
