#include "platform/netif/netif.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace qv::netif {

namespace {

// Link-layer types of /sys/class/net/X/type (ARPHRD_*).
constexpr int kTypeEther = 1;
constexpr int kTypeLoopback = 772;

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::optional<int> readInt(const fs::path& path) {
  std::ifstream in(path);
  int value = 0;
  if (!(in >> value)) {
    return std::nullopt;
  }
  return value;
}

// A USB bus directory of the device tree: "usb" followed by the bus number.
bool isUsbBusComponent(const std::string& part) {
  return part.size() > 3 && part.starts_with("usb") &&
         std::all_of(part.begin() + 3, part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Sysfs::Sysfs(fs::path root) : root_(std::move(root)) {}

fs::path Sysfs::netDir(std::string_view interface) const {
  return root_ / "class" / "net" / std::string(interface);
}

std::vector<std::string> Sysfs::interfaces() const {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(root_ / "class" / "net", error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool Sysfs::has(std::string_view interface) const { return isPlainName(interface) && present(netDir(interface)); }

std::string Sysfs::driver(std::string_view interface) const {
  if (!isPlainName(interface)) {
    return {};
  }
  std::error_code error;
  const fs::path target = fs::read_symlink(netDir(interface) / "device" / "driver", error);
  return error ? std::string() : target.filename().string();
}

bool Sysfs::isBridge(std::string_view interface) const {
  return isPlainName(interface) && present(netDir(interface) / "bridge");
}

std::vector<std::string> Sysfs::bridgeMembers(std::string_view interface) const {
  std::vector<std::string> members;
  if (!isPlainName(interface)) {
    return members;
  }
  std::error_code error;
  for (fs::directory_iterator it(netDir(interface) / "brif", error), end; !error && it != end;
       it.increment(error)) {
    members.push_back(it->path().filename().string());
  }
  std::sort(members.begin(), members.end());
  return members;
}

bool Sysfs::isWireless(std::string_view interface) const {
  return isPlainName(interface) &&
         (present(netDir(interface) / "wireless") || present(netDir(interface) / "phy80211"));
}

bool Sysfs::isUsb(std::string_view interface) const {
  if (!isPlainName(interface)) {
    return false;
  }
  std::error_code error;
  const fs::path device = fs::canonical(netDir(interface) / "device", error);
  if (error) {
    return false;
  }
  return std::any_of(device.begin(), device.end(),
                     [](const fs::path& part) { return isUsbBusComponent(part.string()); });
}

bool Sysfs::isThunderboltNet(std::string_view interface) const {
  return driver(interface) == kThunderboltNetDriver;
}

int Sysfs::thunderboltMemberCount(std::string_view interface) const {
  const auto members = bridgeMembers(interface);
  return static_cast<int>(
      std::count_if(members.begin(), members.end(), [this](const std::string& m) { return isThunderboltNet(m); }));
}

bool Sysfs::isThunderbolt(std::string_view interface) const {
  return isThunderboltNet(interface) || (isBridge(interface) && thunderboltMemberCount(interface) > 0);
}

LinkKind Sysfs::classify(std::string_view interface) const {
  if (!has(interface)) {
    return LinkKind::Unknown;
  }
  if (isThunderbolt(interface)) {
    return LinkKind::Thunderbolt;
  }
  if (isBridge(interface)) {
    return LinkKind::Bridge;
  }
  if (isWireless(interface)) {
    return LinkKind::Wireless;
  }
  const auto type = readInt(netDir(interface) / "type");
  if (!present(netDir(interface) / "device")) {
    return type == kTypeLoopback ? LinkKind::Loopback : LinkKind::Virtual;
  }
  if (isUsb(interface)) {
    return LinkKind::Usb;
  }
  return !type || *type == kTypeEther ? LinkKind::Ethernet : LinkKind::Other;
}

}  // namespace qv::netif
