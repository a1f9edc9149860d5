#include "sender/service/types/extended_arrangement_migration.h"

#include <variant>

namespace {

bool keepsCharacter(char c) {
  // ASCII only, whatever the process locale calls a letter.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

std::string KXExtendedArrangementMigration::sanitized(const std::string& identity) {
  std::string out;
  bool inRun = false;
  for (char c : identity) {
    if (keepsCharacter(c)) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      out += '-';
      inRun = true;
    }
  }
  return out;
}

namespace {

bool holdsInteger(const qv::defaults::Dictionary& dictionary, const char* name) {
  const auto it = dictionary.find(name);
  return it != dictionary.end() && std::holds_alternative<std::int64_t>(it->second.storage);
}

}  // namespace

std::string KXExtendedArrangementMigration::key(const std::string& prefix, const std::string& identity,
                                                long long width, long long height) {
  return prefix + "." + sanitized(identity) + "." + std::to_string(width) + "x" + std::to_string(height);
}

std::optional<qv::defaults::Dictionary> KXExtendedArrangementMigration::load(
    qv::defaults::Domain& defaults, const std::string& prefix, const std::string& identity,
    const std::vector<std::string>& legacyIdentities, long long width, long long height) {
  const std::string current = key(prefix, identity, width, height);
  if (auto stored = defaults.dictionary(current)) return stored;
  for (const std::string& legacy : legacyIdentities) {
    const auto old = defaults.dictionary(key(prefix, legacy, width, height));
    if (!old) continue;
    if ((holdsInteger(*old, "dx") && holdsInteger(*old, "dy")) || (holdsInteger(*old, "x") && holdsInteger(*old, "y"))) {
      defaults.set(current, *old);
      return old;
    }
  }
  return std::nullopt;
}
