#include "sender/shell/app/legacy_compat.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/log/log.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEarlierRoot = "Mirelkant";
constexpr std::string_view kCurrentRoot = "Quorvastine";
constexpr std::array<std::string_view, 2> kSubPaths = {"Addons/User", "Sender"};
constexpr std::string_view kEarlierArrangementPrefix = "com.mirelkant.sender.extended-arrangement.";
constexpr std::string_view kCurrentArrangementPrefix = "com.quorvastine.sender.extended-arrangement.";
constexpr std::string_view kAddonOverridesKey = "qm.kxdisplaysender.addonEnabledOverrides";
constexpr std::string_view kEarlierAddonPrefix = "mirelkant.";
constexpr std::string_view kCurrentAddonPrefix = "quorvastine.";

void logFailure(std::string_view subPath, const std::error_code& error) {
  qv::log::console("Quorvastine: could not bring over " + std::string(subPath) + ": " + error.message());
}

// Copies the tree into "<destination>.import-<pid>" and renames it into place, so that a copy that fails
// half-way leaves no folder the next start would take as complete.
std::error_code copyFolderWhole(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  fs::create_directories(destination.parent_path(), error);
  if (error) return error;
  fs::path staging = destination;
  staging += ".import-" + std::to_string(getpid());
  fs::remove_all(staging, error);
  error.clear();
  fs::copy(source, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (!error) fs::rename(staging, destination, error);
  if (error) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  }
  return error;
}

bool isSwitchTable(const qv::defaults::Dictionary& table) {
  for (const auto& [identifier, value] : table)
    if (!std::holds_alternative<bool>(value.storage)) return false;
  return true;
}

}  // namespace

void KZLegacyCompat::importAppSupportFolders(const fs::path& applicationSupport) {
  for (std::string_view subPath : kSubPaths) {
    const fs::path source = applicationSupport / kEarlierRoot / subPath;
    const fs::path destination = applicationSupport / kCurrentRoot / subPath;
    std::error_code error;
    if (!fs::exists(source, error) || fs::exists(destination, error)) continue;
    if (std::error_code failed = copyFolderWhole(source, destination)) logFailure(subPath, failed);
  }
}

void KZLegacyCompat::importSavedArrangements(qv::defaults::Domain& defaults) {
  for (const std::string& key : defaults.keys(std::string(kEarlierArrangementPrefix))) {
    const std::string twin = std::string(kCurrentArrangementPrefix) + key.substr(kEarlierArrangementPrefix.size());
    if (defaults.contains(twin)) continue;
    if (std::optional<qv::defaults::Value> value = defaults.value(key)) defaults.set(twin, *value);
  }
}

void KZLegacyCompat::importAddonOverrides(qv::defaults::Domain& defaults) {
  const std::optional<qv::defaults::Dictionary> overrides = defaults.dictionary(std::string(kAddonOverridesKey));
  if (!overrides || !isSwitchTable(*overrides)) return;
  qv::defaults::Dictionary working = *overrides;
  bool changed = false;
  for (const auto& [identifier, enabled] : *overrides) {
    if (!identifier.starts_with(kEarlierAddonPrefix)) continue;
    const std::string current = std::string(kCurrentAddonPrefix) + identifier.substr(kEarlierAddonPrefix.size());
    if (working.contains(current)) continue;
    working.emplace(current, enabled);
    changed = true;
  }
  if (changed) defaults.set(std::string(kAddonOverridesKey), std::move(working));
}

void KZLegacyCompat::importOnce(const fs::path& applicationSupport, qv::defaults::Domain& defaults) {
  if (std::getenv(std::string(kTestRunVariable).c_str()) != nullptr) return;
  if (defaults.boolValue(std::string(kImportedKey), false)) return;
  importAppSupportFolders(applicationSupport);
  importSavedArrangements(defaults);
  importAddonOverrides(defaults);
  defaults.set(std::string(kImportedKey), true);
}
