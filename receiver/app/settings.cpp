#include "receiver/app/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "receiver/log/log.h"
#include "receiver/storage/atomic_file.h"
#include "receiver/storage/paths.h"

namespace {

constexpr const char* kLanguageCycle[] = {"auto", "it", "en", "de", "fr", "zh", "ja", "ko"};
constexpr std::size_t kCopyChunk = 4096;
constexpr std::size_t kSettingsReadMax = 4096;

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

int copy_file(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    close(in);
    return -1;
  }
  char chunk[kCopyChunk];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n && ok;) {
      const ssize_t w = write(out, chunk + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
    if (!ok) break;
  }
  close(in);
  if (close(out) != 0) ok = false;
  if (!ok) unlink(to.c_str());
  return ok ? 0 : -1;
}

}  // namespace

bool kx_settings_language_accepted(const char* value) {
  for (const char* code : kLanguageCycle) {
    if (std::strcmp(code, value) == 0) return true;
  }
  return false;
}

const char* kx_settings_next_language(const char* current) {
  constexpr std::size_t count = sizeof kLanguageCycle / sizeof kLanguageCycle[0];
  for (std::size_t i = 0; i < count; ++i) {
    if (std::strcmp(kLanguageCycle[i], current) == 0) return kLanguageCycle[(i + 1) % count];
  }
  return KX_LANGUAGE_AUTO;
}

int kx_settings_migrate(const std::string& folder, const std::string& old_folder) {
  const std::string target = folder + "/" + KX_SETTINGS_FILE;
  const std::string source = old_folder + "/" + KX_SETTINGS_FILE;
  if (exists(target) || !exists(source)) return 0;
  if (kx_paths_make_private_folder(folder) != 0) return -1;
  if (copy_file(source, target) != 0) {
    kx_log_error(KX_LOG_MAIN, "could not copy %s to %s", source.c_str(), target.c_str());
    return -1;
  }
  return 0;
}

void kx_settings_read_language(const std::string& folder, char* out, std::size_t size) {
  std::snprintf(out, size, "%s", KX_LANGUAGE_AUTO);
  FILE* f = std::fopen((folder + "/" + KX_SETTINGS_FILE).c_str(), "rb");
  if (f == nullptr) return;
  std::string text(kSettingsReadMax, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_object()) return;
  const auto it = parsed.find("language");
  if (it == parsed.end() || !it->is_string()) return;
  const auto& value = it->get_ref<const std::string&>();
  if (kx_settings_language_accepted(value.c_str())) std::snprintf(out, size, "%s", value.c_str());
}

int kx_settings_write_language(const std::string& folder, const char* language) {
  if (kx_paths_make_private_folder(folder) != 0) return -1;
  char text[64];
  const int len = std::snprintf(text, sizeof text, "{\n  \"language\": \"%s\"\n}\n", language);
  if (len < 0 || static_cast<std::size_t>(len) >= sizeof text) return -1;
  return write_file_atomic_0600((folder + "/" + KX_SETTINGS_FILE).c_str(), text, static_cast<std::size_t>(len));
}
