#include "receiver/app/settings.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "receiver/log/log.h"
#include "receiver/storage/atomic_file.h"
#include "receiver/storage/paths.h"

namespace {

constexpr const char* kLanguageCycle[] = {"auto", "it", "en", "de", "fr", "zh", "ja", "ko"};

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The older product's file is copied as it is; only an accepted language is ever read from it.
int read_old_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad() ? -1 : 0;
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
  std::string text;
  if (read_old_file(source, text) != 0 || write_file_atomic_0600(target.c_str(), text.data(), text.size()) != 0) {
    kx_log_error(KX_LOG_MAIN, "could not copy %s to %s", source.c_str(), target.c_str());
    return -1;
  }
  return 0;
}

void kx_settings_read_language(const std::string& folder, char* out, std::size_t size) {
  std::snprintf(out, size, "%s", KX_LANGUAGE_AUTO);
  std::string text;
  if (read_private_file(folder + "/" + KX_SETTINGS_FILE, text) != 0) return;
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
