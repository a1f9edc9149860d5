// The IPv4 text helpers of the link-path diagnostics.
#include <algorithm>
#include <charconv>

#include "platform/netif/names.h"
#include "sender/service/types/connection_diagnostics.h"

namespace {

std::optional<int> octet(std::string_view piece) {
  if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size() || value > 255) return std::nullopt;
  return value;
}

std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    out.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

}  // namespace

std::optional<std::array<int, 4>> KXConnectionDiagnostics::ipv4Octets(std::string_view text) {
  const auto parts = pieces(text);
  if (parts.size() != 4) return std::nullopt;
  std::array<int, 4> octets{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto value = octet(parts[i]);
    if (!value) return std::nullopt;
    octets[i] = *value;
  }
  return octets;
}

bool KXConnectionDiagnostics::isIPv4LinkLocal(std::string_view ip) {
  const auto o = ipv4Octets(ip);
  return o && (*o)[0] == 169 && (*o)[1] == 254;
}

bool KXConnectionDiagnostics::isPrivateIPv4(std::string_view ip) {
  const auto o = ipv4Octets(ip);
  if (!o) return false;
  const auto [a, b, c, d] = *o;
  return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

bool KXConnectionDiagnostics::isOnSameIPv4Subnet(std::string_view localIP, const std::optional<std::string>& netmask,
                                                 std::string_view candidate) {
  const auto local = ipv4Octets(localIP);
  const auto other = ipv4Octets(candidate);
  if (!local || !other) return false;
  std::array<int, 4> mask{255, 255, 255, 0};
  if (netmask) {
    if (const auto given = ipv4Octets(*netmask); given && *given != std::array<int, 4>{}) mask = *given;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (((*local)[i] & mask[i]) != ((*other)[i] & mask[i])) return false;
  }
  return true;
}

std::vector<std::string> KXConnectionDiagnostics::uniqueIPv4Addresses(const std::vector<std::string>& texts) {
  std::vector<std::string> unique;
  for (const std::string& text : texts) {
    if (ipv4Octets(text) && std::find(unique.begin(), unique.end(), text) == unique.end()) unique.push_back(text);
  }
  return unique;
}

bool KXConnectionDiagnostics::isDirectLinkInterface(std::string_view name, std::string_view ip) {
  if (!qv::netif::isNetworkPortName(name)) return false;
  const auto parts = pieces(ip);
  return parts.size() == 4 && parts[0] == "169" && parts[1] == "254" && octet(parts[2]) && octet(parts[3]);
}

bool KXConnectionDiagnostics::isThunderboltBridgeInterface(std::string_view name, std::string_view ip,
                                                           const std::set<std::string>& thunderboltBridgeNames) {
  const auto o = ipv4Octets(ip);
  if (!o || (*o)[0] == 0 || (*o)[0] == 127) return false;
  return (qv::netif::isBridgeName(name) && isIPv4LinkLocal(ip)) ||
         thunderboltBridgeNames.contains(std::string(name));
}
