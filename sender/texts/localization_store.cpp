#include "localization_store.h"

#include <fstream>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/log/log.h"

namespace {

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// A flat object of strings, or nothing: one value of another kind disqualifies the whole file.
std::optional<KXLocalizationStore::Table> parseTable(const std::string& bytes) {
  const auto json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  KXLocalizationStore::Table table;
  table.reserve(json.size());
  for (const auto& [key, value] : json.items()) {
    if (!value.is_string()) return std::nullopt;
    table.emplace(key, value.get<std::string>());
  }
  return table;
}

std::filesystem::path executableDirectory() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

std::string applyPlaceholders(std::string text, const KXLocalizationStore::Values& values) {
  for (const auto& [name, value] : values) {
    const std::string token = "%{" + name + "}";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(token, from)) != std::string::npos; from = at + token.size()) {
      out.append(text, from, at - from).append(value);
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

KXLocalizationStore& KXLocalizationStore::shared() {
  static KXLocalizationStore store(defaultFolders());
  return store;
}

KXLocalizationStore::KXLocalizationStore(std::vector<std::filesystem::path> folders)
    : folders_(std::move(folders)) {}

std::vector<std::filesystem::path> KXLocalizationStore::defaultFolders() {
  const std::filesystem::path exeDir = executableDirectory();
  if (exeDir.empty()) return {};
  const std::filesystem::path inPrefix = std::filesystem::path("share") / "quorvastine" / "Languages";
  for (std::filesystem::path folder = exeDir.parent_path();; folder = folder.parent_path()) {
    std::error_code error;
    if (std::filesystem::is_directory(folder / inPrefix, error)) return {folder / inPrefix};
    if (folder == folder.parent_path()) break;
  }
  // Nothing found: the expected place, so that a missing table is reported there.
  return {exeDir.parent_path() / inPrefix};
}

std::vector<std::filesystem::path> KXLocalizationStore::candidateURLs(std::string_view code) const {
  std::vector<std::filesystem::path> candidates;
  candidates.reserve(folders_.size());
  for (const auto& folder : folders_) candidates.push_back(folder / (std::string(code) + ".json"));
  return candidates;
}

const KXLocalizationStore::Table& KXLocalizationStore::dictionary(KXDisplaySenderLanguage language) {
  // Held across the file read on purpose: concurrent first lookups wait for one load.
  std::lock_guard guard(lock_);
  const std::string name(language.rawValue());
  if (auto found = cache_.find(name); found != cache_.end()) return found->second;
  Table table;
  for (const auto& candidate : candidateURLs(language.code())) {
    const auto bytes = readFile(candidate);
    if (!bytes) continue;
    if (auto parsed = parseTable(*bytes)) {
      table = std::move(*parsed);
      break;
    }
    qv::log::Logger("com.quorvastine.sender", "texts").error("texts: ignoring malformed table " + candidate.string());
  }
  return cache_.emplace(name, std::move(table)).first->second;
}

std::string KXLocalizationStore::string(const std::string& key, KXDisplaySenderLanguage language,
                                        const Values& values) {
  std::string text;
  {
    const Table& table = dictionary(language);
    const Table& english = dictionary(KXDisplaySenderLanguage::english);
    // Loaded tables never change, so they are read without the lock.
    if (auto hit = table.find(key); hit != table.end()) {
      text = hit->second;
    } else if (auto fallback = english.find(key); fallback != english.end()) {
      text = fallback->second;
    } else {
      text = "[[" + key + "]]";
    }
  }
  return applyPlaceholders(std::move(text), values);
}
