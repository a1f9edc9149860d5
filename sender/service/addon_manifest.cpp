#include "sender/service/addon_manifest.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <stdexcept>

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 3> kCapabilityNames = {"network-link", "audio-relay", "input-dockstation"};

const json& required(const json& object, const char* key, bool (json::*is)() const noexcept) {
  const auto it = object.find(key);
  if (it == object.end() || !((*it).*is)()) throw std::invalid_argument(std::string("manifest key ") + key);
  return *it;
}

std::optional<std::string> optionalString(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::invalid_argument(std::string("manifest key ") + key);
  return it->get<std::string>();
}

KXAddonCapability capabilityNamed(const json& word) {
  if (word.is_string()) {
    for (std::size_t i = 0; i < kCapabilityNames.size(); ++i)
      if (kCapabilityNames[i] == word.get<std::string>()) return static_cast<KXAddonCapability>(i);
  }
  throw std::invalid_argument("unknown add-on capability");
}

std::vector<long long> versionPieces(std::string_view version) {
  std::vector<long long> pieces;
  std::size_t start = 0;
  while (start <= version.size()) {
    const std::size_t dot = std::min(version.find('.', start), version.size());
    const std::string_view piece = version.substr(start, dot - start);
    if (!piece.empty()) {
      long long value = 0;
      const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
      pieces.push_back(error == std::errc() && end == piece.data() + piece.size() ? value : 0);
    }
    start = dot + 1;
  }
  return pieces;
}

}  // namespace

std::string_view rawValue(KXAddonCapability capability) { return kCapabilityNames[static_cast<int>(capability)]; }

KXAddonManifest KXAddonManifest::decode(std::string_view text) {
  const json object = json::parse(text, nullptr, false);
  if (!object.is_object()) throw std::invalid_argument("manifest is not a JSON object");
  KXAddonManifest manifest;
  manifest.id = required(object, "id", &json::is_string).get<std::string>();
  manifest.name = required(object, "name", &json::is_string).get<std::string>();
  manifest.version = required(object, "version", &json::is_string).get<std::string>();
  manifest.summary = required(object, "summary", &json::is_string).get<std::string>();
  manifest.author = optionalString(object, "author");
  manifest.websiteURL = optionalString(object, "websiteURL");
  manifest.documentationURL = optionalString(object, "documentationURL");
  manifest.minimumSenderVersion = optionalString(object, "minimumSenderVersion");
  for (const json& word : required(object, "capabilities", &json::is_array))
    manifest.capabilities.push_back(capabilityNamed(word));
  manifest.experimental = required(object, "experimental", &json::is_boolean).get<bool>();
  manifest.defaultEnabled = required(object, "defaultEnabled", &json::is_boolean).get<bool>();
  return manifest;
}

int kxCompareAddonVersion(std::string_view first, std::string_view second) {
  const auto a = versionPieces(first);
  const auto b = versionPieces(second);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const long long x = i < a.size() ? a[i] : 0;
    const long long y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}
