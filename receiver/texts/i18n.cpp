#include "receiver/texts/i18n.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "receiver/wire/utf8.h"

namespace {

constexpr std::array<const char*, 7> kLanguageCodes = {"it", "en", "de", "fr", "zh", "ja", "ko"};
constexpr const char* kEnglish = "en";
constexpr const char* kInstalledFolderBelowPrefix = "share/quorvastine/Languages";
constexpr std::size_t kMissBufferSize = 256;

struct i18n_state {
  char runtime_language[KX_I18N_CODE_SIZE] = "";
  kx_i18n_table active;
  kx_i18n_table fallback;
  char current_language[KX_I18N_CODE_SIZE] = "en";
  bool ready = false;
  char miss[kMissBufferSize] = "";
  bool folders_set = false;
  std::string installed_folder;
  std::string development_folder;
};

i18n_state& state() {
  static i18n_state s;
  return s;
}

void copy_code(char out[KX_I18N_CODE_SIZE], std::string_view code) {
  const std::size_t n = std::min(code.size(), KX_I18N_CODE_SIZE - 1);
  std::memcpy(out, code.data(), n);
  out[n] = '\0';
}

// <prefix>/share/quorvastine/Languages for a program installed as <prefix>/bin/quorvastine-receiver.
std::string installed_folder_of_program() {
  std::error_code error;
  const auto program = std::filesystem::canonical("/proc/self/exe", error);
  if (error) {
    return {};
  }
  return (program.parent_path().parent_path() / kInstalledFolderBelowPrefix).string();
}

std::string build_development_folder() {
#ifdef QV_SOURCE_LANGUAGES_DIR
  return QV_SOURCE_LANGUAGES_DIR;
#else
  return {};
#endif
}

void ensure_folders() {
  auto& s = state();
  if (!s.folders_set) {
    s.installed_folder = installed_folder_of_program();
    s.development_folder = build_development_folder();
    s.folders_set = true;
  }
}

// The table of CODE from the installed folder, else from the development folder.
int load_from_folders(const char* code, kx_i18n_table* out) {
  const auto& s = state();
  for (const std::string* folder : {&s.installed_folder, &s.development_folder}) {
    if (!folder->empty() && kx_i18n_try_load(folder->c_str(), code, out) == 0) {
      return 0;
    }
  }
  return -1;
}

const std::string* find(const kx_i18n_table& table, const char* key) {
  const auto it = table.find(key);
  return it == table.end() ? nullptr : &it->second;
}

void copy_cut(char* out, std::size_t size, std::string_view text) {
  if (out == nullptr || size == 0) {
    return;
  }
  const std::string_view cut = kx_utf8_cut(text, size - 1);
  std::memcpy(out, cut.data(), cut.size());
  out[cut.size()] = '\0';
}

const char* value_of(const kx_i18n_pair* pairs, std::size_t count, std::string_view name, bool* found) {
  for (std::size_t i = 0; i < count; ++i) {
    if (pairs[i].name != nullptr && name == pairs[i].name) {
      *found = true;
      return pairs[i].value != nullptr ? pairs[i].value : "";
    }
  }
  *found = false;
  return nullptr;
}

std::string substitute(std::string_view text, const kx_i18n_pair* pairs, std::size_t count) {
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find("%{", i);
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open + 2);
    if (close == std::string_view::npos) {
      result.append(text.substr(i));
      break;
    }
    result.append(text.substr(i, open - i));
    bool found = false;
    const char* value = value_of(pairs, count, text.substr(open + 2, close - open - 2), &found);
    result.append(found ? std::string_view(value) : text.substr(open, close - open + 1));
    i = close + 1;
  }
  return result;
}

}  // namespace

bool kx_i18n_is_language_code(const char* code) {
  if (code == nullptr) {
    return false;
  }
  for (const char* known : kLanguageCodes) {
    if (std::strcmp(code, known) == 0) {
      return true;
    }
  }
  return false;
}

void kx_i18n_normalize_language(const char* text, char out[KX_I18N_CODE_SIZE]) {
  std::size_t n = 0;
  for (const char* p = text;
       p != nullptr && *p != '\0' && *p != '-' && *p != '.' && *p != '_' && n < KX_I18N_CODE_SIZE - 1; ++p) {
    out[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  out[n] = '\0';
  if (n == 0) {
    copy_code(out, kEnglish);
  }
}

void kx_i18n_choose_language(const char* runtime, const char* kx_lang, const char* lang,
                             char out[KX_I18N_CODE_SIZE]) {
  if (runtime != nullptr && *runtime != '\0') {
    copy_code(out, runtime);
  } else if (kx_lang != nullptr && *kx_lang != '\0') {
    kx_i18n_normalize_language(kx_lang, out);
  } else {
    kx_i18n_normalize_language(lang, out);
  }
}

int kx_i18n_try_load(const char* folder, const char* code, kx_i18n_table* out) {
  out->clear();
  if (folder == nullptr || !kx_i18n_is_language_code(code)) {
    return -1;
  }
  std::ifstream file(std::filesystem::path(folder) / (std::string(code) + ".json"), std::ios::binary);
  if (!file) {
    return -1;
  }
  std::stringstream content;
  content << file.rdbuf();
  const auto document = nlohmann::json::parse(content.str(), nullptr, false);
  if (!document.is_object()) {
    return -1;
  }
  for (const auto& [key, value] : document.items()) {
    if (!value.is_string()) {
      out->clear();
      return -1;
    }
    out->emplace(key, value.get<std::string>());
  }
  return 0;
}

void kx_i18n_reset_loaded_state() {
  auto& s = state();
  s.active.clear();
  s.fallback.clear();
  s.ready = false;
}

int kx_i18n_init() {
  auto& s = state();
  if (s.ready) {
    return 0;
  }
  ensure_folders();
  char code[KX_I18N_CODE_SIZE];
  kx_i18n_choose_language(s.runtime_language, std::getenv("KX_LANG"), std::getenv("LANG"), code);
  if (load_from_folders(code, &s.active) != 0) {
    if (std::strcmp(code, kEnglish) == 0 || load_from_folders(kEnglish, &s.active) != 0) {
      return -1;
    }
    copy_code(code, kEnglish);
  }
  copy_code(s.current_language, s.active.empty() ? kEnglish : code);
  if (std::strcmp(code, kEnglish) != 0) {
    load_from_folders(kEnglish, &s.fallback);
  }
  s.ready = true;
  return 0;
}

const char* kx_i18n_get(const char* key) {
  if (key == nullptr || *key == '\0') {
    return "";
  }
  auto& s = state();
  if (!s.ready) {
    kx_i18n_init();
  }
  if (const std::string* text = find(s.active, key)) {
    return text->c_str();
  }
  if (const std::string* text = find(s.fallback, key)) {
    return text->c_str();
  }
  std::snprintf(s.miss, sizeof s.miss, "[[%s]]", key);
  return s.miss;
}

void kx_i18n_format(char* out, std::size_t size, const char* key, const kx_i18n_pair* pairs, std::size_t count) {
  copy_cut(out, size, substitute(kx_i18n_get(key), pairs, count));
}

void kx_i18n_copy(char* out, std::size_t size, const char* key) { copy_cut(out, size, kx_i18n_get(key)); }

void kx_i18n_set_runtime_language(const char* code) {
  auto& s = state();
  if (code == nullptr || *code == '\0' || std::strcmp(code, "auto") == 0) {
    if (s.runtime_language[0] != '\0') {
      s.runtime_language[0] = '\0';
      kx_i18n_reset_loaded_state();
    }
    return;
  }
  char normalized[KX_I18N_CODE_SIZE];
  kx_i18n_normalize_language(code, normalized);
  if (std::strcmp(normalized, s.runtime_language) != 0) {
    copy_code(s.runtime_language, normalized);
    kx_i18n_reset_loaded_state();
  }
}

const char* kx_i18n_current_language() {
  auto& s = state();
  if (!s.ready) {
    kx_i18n_init();
  }
  return s.current_language;
}

void kx_i18n_use_folders(const char* installed, const char* development) {
  auto& s = state();
  s.installed_folder = installed != nullptr ? installed : installed_folder_of_program();
  s.development_folder = development != nullptr ? development : build_development_folder();
  s.folders_set = true;
  kx_i18n_reset_loaded_state();
}
