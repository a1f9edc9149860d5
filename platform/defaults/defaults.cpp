#include "platform/defaults/defaults.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/storage/private_storage.h"
#include "platform/defaults/value_json.h"
#include "platform/log/log.h"

namespace qv::defaults {
namespace {

constexpr const char* kStandardDomain = "com.quorvastine.sender";
constexpr const char* kProductFolder = "quorvastine";
constexpr const char* kFileExtension = ".json";
constexpr int kIndent = 2;

const log::Logger& logger() {
  static const log::Logger instance("com.quorvastine.platform", "defaults");
  return instance;
}

std::optional<std::filesystem::path> absoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::filesystem::path homeFolder() {
  if (auto home = absoluteEnv("HOME")) return *home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] != '/') {
    throw std::system_error(error, std::generic_category(), "no home folder for the user defaults");
  }
  return entry.pw_dir;
}

void checkDomainName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    throw std::invalid_argument("not a defaults domain name: \"" + name + "\"");
  }
}

template <class T>
std::optional<T> alternative(const std::optional<Value>& value) {
  if (!value) return std::nullopt;
  if (const T* held = std::get_if<T>(&value->storage)) return *held;
  return std::nullopt;
}

bool stringIsTrue(std::string text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1);
  std::string lower;
  for (char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "yes" || lower == "true") return true;
  std::size_t digitsFrom = (lower[0] == '+' || lower[0] == '-') ? 1 : 0;
  if (digitsFrom == lower.size()) return false;
  bool nonZero = false;
  for (std::size_t i = digitsFrom; i < lower.size(); ++i) {
    if (lower[i] < '0' || lower[i] > '9') return false;
    nonZero = nonZero || lower[i] != '0';
  }
  return nonZero;
}

// Checks that `key` and `value` can be written as JSON, so that a refused value never enters memory.
void checkStorable(const std::string& key, const Value& value) {
  nlohmann::json probe = nlohmann::json::object();
  probe[key] = toJson(value);
  (void)probe.dump();
}

}  // namespace

std::filesystem::path Domain::defaultFolder() {
  if (auto configHome = absoluteEnv("XDG_CONFIG_HOME")) return *configHome / kProductFolder;
  return homeFolder() / ".config" / kProductFolder;
}

Domain& Domain::standard() {
  static Domain domain(kStandardDomain);
  return domain;
}

Domain::Domain(std::string name, std::filesystem::path folder) : name_(std::move(name)), folder_(std::move(folder)) {
  checkDomainName(name_);
  std::lock_guard lock(mutex_);
  load();
}

std::filesystem::path Domain::path() const { return folder_ / (name_ + kFileExtension); }

bool Domain::contains(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.contains(key);
}

std::optional<Value> Domain::value(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Domain::string(const std::string& key) const { return alternative<std::string>(value(key)); }
std::optional<bool> Domain::boolean(const std::string& key) const { return alternative<bool>(value(key)); }
std::optional<Bytes> Domain::data(const std::string& key) const { return alternative<Bytes>(value(key)); }
std::optional<Array> Domain::array(const std::string& key) const { return alternative<Array>(value(key)); }
std::optional<Dictionary> Domain::dictionary(const std::string& key) const {
  return alternative<Dictionary>(value(key));
}

std::optional<std::int64_t> Domain::integer(const std::string& key) const {
  const auto stored = value(key);
  if (auto i = alternative<std::int64_t>(stored)) return i;
  if (auto d = alternative<double>(stored)) {
    // 2^63 is exactly representable; every integral real below it fits.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::trunc(*d) == *d && *d >= -kLimit && *d < kLimit) return static_cast<std::int64_t>(*d);
  }
  return std::nullopt;
}

std::optional<double> Domain::number(const std::string& key) const {
  const auto stored = value(key);
  if (auto d = alternative<double>(stored)) return d;
  if (auto i = alternative<std::int64_t>(stored)) return static_cast<double>(*i);
  return std::nullopt;
}

bool Domain::boolValue(const std::string& key, bool fallback) const {
  const auto stored = value(key);
  if (!stored) return fallback;
  if (const bool* b = std::get_if<bool>(&stored->storage)) return *b;
  if (const auto* i = std::get_if<std::int64_t>(&stored->storage)) return *i != 0;
  if (const double* d = std::get_if<double>(&stored->storage)) return *d != 0;
  if (const auto* s = std::get_if<std::string>(&stored->storage)) return stringIsTrue(*s);
  return false;
}

bool Domain::set(const std::string& key, Value value) {
  try {
    checkStorable(key, value);
  } catch (const std::exception& e) {
    logger().error("refused to store \"" + key + "\" in " + name_ + ": " + e.what());
    return false;
  }
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(key, std::move(value));
  return save();
}

bool Domain::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (values_.erase(key) == 0) return true;
  return save();
}

std::vector<std::string> Domain::keys(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.starts_with(prefix); ++it) {
    out.push_back(it->first);
  }
  return out;
}

void Domain::reload() {
  std::lock_guard lock(mutex_);
  load();
}

void Domain::setAsideUnreadableFile() {
  if (!unreadableOnDisk_) return;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::filesystem::path aside = path();
  aside += std::string(".unreadable-") + stamp;
  std::error_code error;
  std::filesystem::rename(path(), aside, error);
  if (error) {
    logger().error("could not set aside " + path().string() + ": " + error.message());
  } else {
    logger().notice("kept the unreadable " + path().string() + " as " + aside.string());
  }
  unreadableOnDisk_ = false;
}

bool Domain::save() {
  setAsideUnreadableFile();
  try {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, member] : values_) document[key] = toJson(member);
    std::error_code error = qv::storage::makePrivateFolder(folder_);
    if (!error) error = qv::storage::replacePrivateFile(folder_, name_ + kFileExtension, document.dump(kIndent) + "\n");
    if (error) {
      logger().error("could not write " + path().string() + ": " + error.message());
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    logger().error("could not write " + path().string() + ": " + e.what());
    return false;
  }
}

void Domain::load() {
  values_.clear();
  unreadableOnDisk_ = false;
  std::string text;
  if (const auto error = qv::storage::readPrivateFile(path(), text)) {
    if (error != std::errc::no_such_file_or_directory) {
      logger().error("could not read " + path().string() + ": " + error.message());
    }
    return;
  }
  try {
    const nlohmann::json document = nlohmann::json::parse(text);
    if (!document.is_object()) throw std::invalid_argument("the top level is not an object");
    Dictionary loaded;
    for (const auto& [key, member] : document.items()) loaded.emplace(key, fromJson(member));
    values_ = std::move(loaded);
  } catch (const std::exception& e) {
    logger().error("ignoring corrupt " + path().string() + ": " + e.what());
    unreadableOnDisk_ = true;
  }
}

}  // namespace qv::defaults
