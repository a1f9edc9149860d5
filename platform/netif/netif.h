#pragma once
// Local network interfaces: their IPv4 addresses and the kind of link behind each one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::netif {

struct Ipv4Address {
  std::string interface;  // kernel interface name, e.g. "eth0"
  std::string address;    // dotted decimal
  bool up = false;        // IFF_UP
  bool loopback = false;  // IFF_LOOPBACK
  std::optional<std::string> netmask = std::nullopt;  // dotted decimal; none when the system gives none
};

// Every IPv4 address of every interface, in the system's order; nullopt when the list cannot be read (errno set).
std::optional<std::vector<Ipv4Address>> ipv4Addresses();

enum class LinkKind {
  Unknown,  // no sysfs entry for the interface
  Loopback,
  Virtual,      // no device behind it (veth, tun, dummy ...)
  Thunderbolt,  // thunderbolt-net driver, or a bridge with such a member
  Bridge,
  Wireless,
  Usb,
  Ethernet,
  Other,  // a device of some other link type
};

// Classification from sysfs. The root is "/sys" on a live system; tests point it at a fake tree.
class Sysfs {
 public:
  explicit Sysfs(std::filesystem::path root = "/sys");

  const std::filesystem::path& root() const { return root_; }

  // Every interface under class/net, sorted; empty when the folder cannot be read.
  std::vector<std::string> interfaces() const;
  bool has(std::string_view interface) const;
  std::string driver(std::string_view interface) const;  // "" when none
  bool isBridge(std::string_view interface) const;
  std::vector<std::string> bridgeMembers(std::string_view interface) const;  // sorted
  bool isWireless(std::string_view interface) const;
  bool isUsb(std::string_view interface) const;
  bool isThunderboltNet(std::string_view interface) const;
  int thunderboltMemberCount(std::string_view interface) const;
  bool isThunderbolt(std::string_view interface) const;
  LinkKind classify(std::string_view interface) const;

 private:
  std::filesystem::path netDir(std::string_view interface) const;
  std::filesystem::path root_;
};

inline constexpr std::string_view kThunderboltNetDriver = "thunderbolt-net";

}  // namespace qv::netif
