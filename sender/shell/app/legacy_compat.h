#pragma once
// Brings the earlier product's data ("Mirelkant") over to the current names: its user add-ons and sender
// folder, its saved display arrangements and its add-on switches. Existing current data always wins and
// the earlier data is left in place. The start-up runs it once per user account, before the service.

#include <filesystem>
#include <string_view>

#include "platform/defaults/defaults.h"

class KZLegacyCompat {
 public:
  KZLegacyCompat() = delete;

  static constexpr std::string_view kImportedKey = "qm.kxdisplaysender.legacyNamesImported";
  // Present in the environment of test runs: the import is skipped and the flag left alone.
  static constexpr std::string_view kTestRunVariable = "XCTestConfigurationFilePath";

  // Copies "Addons/User", then "Sender", from <support>/Mirelkant to <support>/Quorvastine when the earlier
  // folder exists and the current one does not. Each copy goes to a temporary sibling first and is renamed
  // into place only when complete. Failures are logged and the next sub-path is still tried.
  static void importAppSupportFolders(const std::filesystem::path& applicationSupport);
  // Gives every "com.mirelkant.sender.extended-arrangement.*" key a "com.quorvastine…" twin unless the twin
  // exists.
  static void importSavedArrangements(qv::defaults::Domain& defaults);
  // Adds "quorvastine.<x>" for every "mirelkant.<x>" add-on switch that has no current entry.
  static void importAddonOverrides(qv::defaults::Domain& defaults);

  // The three imports in order, unless the flag says they ran or the test variable is set; then the flag.
  // The flag is set even when a copy failed, so the import runs at most once.
  static void importOnce(const std::filesystem::path& applicationSupport, qv::defaults::Domain& defaults);
};
