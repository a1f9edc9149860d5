#pragma once
// The known add-ons (built-in manifests and the user's imported ones) and the user's enable switches.
// Main thread only; all file work runs synchronously there.

#include <QObject>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/defaults/defaults.h"
#include "sender/service/addon_manifest.h"
#include "sender/texts/display_sender_language.h"

// An import refused by the store itself (domain "Quorvastine.Addons").
class KXAddonError : public std::runtime_error {
 public:
  enum Code { invalidIdentifier = 2, reloadFailed = 3 };
  KXAddonError(Code code, const std::string& text) : std::runtime_error(text), code_(code) {}
  Code code() const { return code_; }

 private:
  Code code_;
};

class KXAddonStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::vector<KXAddonRecord> addons READ addons NOTIFY addonsChanged)

 public:
  static constexpr const char* kOverridesKey = "qm.kxdisplaysender.addonEnabledOverrides";
  static constexpr const char* kSenderVersion = "1.1.5";

  // `addonsFolder` holds "Official" and "User"; `resourceFolders` hold the built-in manifests.
  KXAddonStore(qv::defaults::Domain& defaults, std::filesystem::path addonsFolder,
               std::vector<std::filesystem::path> resourceFolders, QObject* parent = nullptr);

  // The installed share/quorvastine/Addons beside the executable's prefix, then the source tree's Addons/.
  static std::vector<std::filesystem::path> defaultResourceFolders();

  const std::vector<KXAddonRecord>& addons() const { return addons_; }
  const std::filesystem::path& addonsFolder() const { return addonsFolder_; }

  void refresh();
  bool isEnabled(const KXAddonRecord& record) const;
  // Stores the switch and announces storeChanged(); the list is not reloaded.
  void setEnabled(bool enabled, const KXAddonRecord& record);
  bool isCapabilityEnabled(KXAddonCapability capability) const;
  // Copies a manifest file into "User" and reloads. Throws std::filesystem::filesystem_error or
  // std::runtime_error (read), std::invalid_argument (decode) and KXAddonError (refused id, reload).
  KXAddonRecord importManifest(const std::filesystem::path& file, KXDisplaySenderLanguage language);
  // Makes the folders and opens the add-on folder in the file browser.
  void openAddonsFolder();

 signals:
  void addonsChanged();
  void storeChanged();

 private:
  void ensureAddonsDirectoryExists() const;
  void syncBundledAddonsToApplicationSupport() const;
  std::vector<KXAddonRecord> loadBundledAddons() const;
  std::vector<KXAddonRecord> loadUserAddons() const;
  std::vector<std::filesystem::path> resourceManifestFiles() const;

  qv::defaults::Domain& defaults_;
  std::filesystem::path addonsFolder_;
  std::vector<std::filesystem::path> resourceFolders_;
  std::vector<KXAddonRecord> addons_;
};
