#include "sender/display/extended_arrangement_entry.h"

#include <array>
#include <limits>
#include <variant>

namespace {

std::optional<std::int32_t> int32Value(const qv::defaults::Dictionary& entry, const char* name) {
  const auto it = entry.find(name);
  if (it == entry.end()) return std::nullopt;
  const auto* value = std::get_if<std::int64_t>(&it->second.storage);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

bool isPanelSize(std::string_view text) {
  const auto cross = text.find('x');
  if (cross == std::string_view::npos || cross == 0 || cross + 1 == text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != cross && (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

}  // namespace

namespace KXExtendedArrangementEntry {

qv::defaults::Dictionary make(std::int32_t dx, std::int32_t dy, std::int32_t x, std::int32_t y) {
  return {{"dx", dx}, {"dy", dy}, {"x", x}, {"y", y}};
}

std::optional<KXSavedExtendedDisplayArrangement> read(const qv::defaults::Dictionary& entry) {
  const auto dx = int32Value(entry, "dx");
  const auto dy = int32Value(entry, "dy");
  if (dx && dy) return KXSavedExtendedDisplayArrangement{*dx, *dy, true};
  const auto x = int32Value(entry, "x");
  const auto y = int32Value(entry, "y");
  if (x && y) return KXSavedExtendedDisplayArrangement{*x, *y, false};
  return std::nullopt;
}

bool keyNamesReceiver(std::string_view key, std::string_view name) {
  if (name.empty() || !key.starts_with(kKeyPrefix) || key.size() <= kKeyPrefix.size() ||
      key[kKeyPrefix.size()] != '.')
    return false;
  std::string_view rest = key.substr(kKeyPrefix.size() + 1);
  const auto lastDot = rest.rfind('.');
  if (lastDot == std::string_view::npos || !isPanelSize(rest.substr(lastDot + 1))) return false;
  const std::string_view receiver = rest.substr(0, lastDot);
  if (receiver == name) return true;
  constexpr std::array<std::string_view, 4> kinds = {"receiver-", "service-", "host-", "address-"};
  for (std::string_view kind : kinds) {
    if (receiver.size() == kind.size() + name.size() && receiver.starts_with(kind) && receiver.ends_with(name))
      return true;
  }
  return false;
}

}  // namespace KXExtendedArrangementEntry
