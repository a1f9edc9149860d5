#pragma once
// Add-on manifests: JSON files that name the optional capabilities an add-on switches on. No code is
// loaded from them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class KXAddonCapability { networkLink, audioRelay, inputDockstation };
enum class KXAddonOrigin { bundled, user };

std::string_view rawValue(KXAddonCapability capability);

struct KXAddonManifest {
  std::string id;
  std::string name;
  std::string version;
  std::string summary;
  std::optional<std::string> author;
  std::optional<std::string> websiteURL;
  std::optional<std::string> documentationURL;
  std::optional<std::string> minimumSenderVersion;
  std::vector<KXAddonCapability> capabilities;
  bool experimental = false;
  bool defaultEnabled = false;

  bool operator==(const KXAddonManifest&) const = default;

  // Throws std::invalid_argument when the text is not a manifest (a required key missing, null or of the
  // wrong type, or an unknown capability).
  static KXAddonManifest decode(std::string_view json);
};

struct KXAddonRecord {
  KXAddonManifest manifest;
  KXAddonOrigin origin = KXAddonOrigin::bundled;
  std::optional<std::filesystem::path> sourceURL;
  bool operator==(const KXAddonRecord&) const = default;
};

// Compares dotted versions piece by piece (a missing or non-numeric piece counts as 0): <0, 0 or >0.
int kxCompareAddonVersion(std::string_view first, std::string_view second);
