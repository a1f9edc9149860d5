#include "sender/service/addon_store.h"

#include <QCollator>
#include <QDesktopServices>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/log/log.h"
#include "sender/texts/localization_store.h"
#include "sender/texts/plain_text.h"

namespace fs = std::filesystem;

namespace {

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.sender", "addons");
  return instance;
}

bool hasJsonExtension(const fs::path& path) {
  return kxAsciiLowercased(path.extension().string()) == ".json";
}

// Regular files below `folder` whose extension is JSON in any case, hidden files and folders skipped.
std::vector<fs::path> manifestFilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with(".")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && hasJsonExtension(it->path())) files.push_back(it->path());
  }
  return files;
}

// Reads the whole file; throws std::runtime_error when it cannot be read.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return text.str();
}

std::optional<KXAddonManifest> readManifest(const fs::path& path) {
  try {
    return KXAddonManifest::decode(readFile(path));
  } catch (const std::exception& e) {
    logger().notice("skipping add-on manifest " + path.string() + ": " + e.what());
    return std::nullopt;
  }
}

// An id fit to be a file name in "User": not empty, no leading dot, no separators or control
// characters, at most 128 bytes.
bool isUsableIdentifier(const std::string& id) {
  if (id.empty() || id.size() > 128 || id.front() == '.') return false;
  return std::none_of(id.begin(), id.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
  });
}

fs::path executableDirectory() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path();
}

}  // namespace

KXAddonStore::KXAddonStore(qv::defaults::Domain& defaults, fs::path addonsFolder, std::vector<fs::path> resourceFolders,
                           QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      addonsFolder_(std::move(addonsFolder)),
      resourceFolders_(std::move(resourceFolders)) {
  ensureAddonsDirectoryExists();
  refresh();
}

std::vector<fs::path> KXAddonStore::defaultResourceFolders() {
  std::vector<fs::path> folders;
  if (const fs::path exe = executableDirectory(); !exe.empty())
    folders.push_back(exe.parent_path() / "share" / "quorvastine" / "Addons");
#ifdef QV_SOURCE_ADDONS_DIR
  folders.emplace_back(QV_SOURCE_ADDONS_DIR);
#endif
  return folders;
}

void KXAddonStore::ensureAddonsDirectoryExists() const {
  for (const fs::path& folder : {addonsFolder_, addonsFolder_ / "Official", addonsFolder_ / "User"}) {
    std::error_code error;
    if (!fs::exists(folder, error)) fs::create_directories(folder, error);
  }
}

std::vector<fs::path> KXAddonStore::resourceManifestFiles() const {
  std::vector<fs::path> files;
  for (const fs::path& folder : resourceFolders_) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    for (const fs::path& file : manifestFilesBelow(folder))
      if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  return files;
}

void KXAddonStore::syncBundledAddonsToApplicationSupport() const {
  const std::vector<fs::path> resources = resourceManifestFiles();
  if (resources.empty()) return;
  ensureAddonsDirectoryExists();
  for (const fs::path& resource : resources) {
    const fs::path target = addonsFolder_ / "Official" / resource.filename();
    std::error_code error;
    fs::remove_all(target, error);
    fs::copy_file(resource, target, error);
  }
}

std::vector<KXAddonRecord> KXAddonStore::loadBundledAddons() const {
  std::map<std::string, KXAddonRecord> table;
  syncBundledAddonsToApplicationSupport();
  for (const fs::path& file : manifestFilesBelow(addonsFolder_ / "Official"))
    if (auto manifest = readManifest(file)) table.insert_or_assign(manifest->id, KXAddonRecord{*manifest, KXAddonOrigin::bundled, file});
  for (const fs::path& file : resourceManifestFiles())
    if (auto manifest = readManifest(file)) table.insert_or_assign(manifest->id, KXAddonRecord{*manifest, KXAddonOrigin::bundled, file});
  std::vector<KXAddonRecord> records;
  for (auto& [id, record] : table) records.push_back(std::move(record));
  return records;
}

std::vector<KXAddonRecord> KXAddonStore::loadUserAddons() const {
  std::vector<KXAddonRecord> records;
  for (const fs::path& file : manifestFilesBelow(addonsFolder_ / "User"))
    if (auto manifest = readManifest(file)) records.push_back({*manifest, KXAddonOrigin::user, file});
  return records;
}

void KXAddonStore::refresh() {
  ensureAddonsDirectoryExists();
  std::map<std::string, KXAddonRecord> table;
  for (KXAddonRecord& record : loadBundledAddons()) table.insert_or_assign(record.manifest.id, std::move(record));
  for (KXAddonRecord& record : loadUserAddons()) table.insert_or_assign(record.manifest.id, std::move(record));
  std::vector<KXAddonRecord> records;
  for (auto& [id, record] : table) records.push_back(std::move(record));
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(records.begin(), records.end(), [&](const KXAddonRecord& a, const KXAddonRecord& b) {
    if (a.origin != b.origin) return a.origin == KXAddonOrigin::bundled;
    return collator.compare(QString::fromStdString(a.manifest.name), QString::fromStdString(b.manifest.name)) < 0;
  });
  addons_ = std::move(records);
  emit addonsChanged();
}

bool KXAddonStore::isEnabled(const KXAddonRecord& record) const {
  const auto overrides = defaults_.dictionary(kOverridesKey);
  if (overrides) {
    const auto it = overrides->find(record.manifest.id);
    if (it != overrides->end())
      if (const bool* enabled = std::get_if<bool>(&it->second.storage)) return *enabled;
  }
  return record.manifest.defaultEnabled;
}

void KXAddonStore::setEnabled(bool enabled, const KXAddonRecord& record) {
  qv::defaults::Dictionary overrides = defaults_.dictionary(kOverridesKey).value_or(qv::defaults::Dictionary{});
  overrides.insert_or_assign(record.manifest.id, qv::defaults::Value(enabled));
  defaults_.set(kOverridesKey, std::move(overrides));
  emit storeChanged();
}

bool KXAddonStore::isCapabilityEnabled(KXAddonCapability capability) const {
  for (const KXAddonRecord& record : addons_) {
    if (!isEnabled(record)) continue;
    const auto& capabilities = record.manifest.capabilities;
    if (std::find(capabilities.begin(), capabilities.end(), capability) == capabilities.end()) continue;
    const auto& minimum = record.manifest.minimumSenderVersion;
    if (record.origin == KXAddonOrigin::user && minimum && !minimum->empty() &&
        kxCompareAddonVersion(kSenderVersion, *minimum) < 0)
      continue;
    return true;
  }
  return false;
}

KXAddonRecord KXAddonStore::importManifest(const fs::path& file, KXDisplaySenderLanguage language) {
  ensureAddonsDirectoryExists();
  const KXAddonManifest manifest = KXAddonManifest::decode(readFile(file));
  if (!isUsableIdentifier(manifest.id))
    throw KXAddonError(KXAddonError::invalidIdentifier,
                       KXLocalizationStore::shared().string("sender.error.addon_invalid_id", language));
  const fs::path target = addonsFolder_ / "User" / (manifest.id + ".json");
  fs::remove_all(target);
  fs::copy_file(file, target);
  refresh();
  for (const KXAddonRecord& record : addons_)
    if (record.manifest.id == manifest.id) return record;
  throw KXAddonError(KXAddonError::reloadFailed,
                     KXLocalizationStore::shared().string("sender.error.addon_reload_failed", language));
}

void KXAddonStore::openAddonsFolder() {
  ensureAddonsDirectoryExists();
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(addonsFolder_.string())));
}
