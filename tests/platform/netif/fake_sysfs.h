#pragma once
// A throw-away sysfs tree: class/net entries whose device links point into devices/, as the kernel lays them out.

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

class FakeSysfs {
 public:
  const std::filesystem::path& root() const { return folder_.path(); }

  // An interface whose device sits at devices/DEVICE_PATH, bound to DRIVER ("" for none).
  void device(const std::string& name, const std::string& devicePath, const std::string& driver, int type = 1) {
    const auto dir = netDir(name, type);
    const auto device = root() / "devices" / devicePath;
    std::filesystem::create_directories(device);
    std::filesystem::create_symlink(std::filesystem::relative(device, dir), dir / "device");
    if (!driver.empty()) {
      const auto driverDir = root() / "bus" / "any" / "drivers" / driver;
      std::filesystem::create_directories(driverDir);
      std::filesystem::create_symlink(std::filesystem::relative(driverDir, device), device / "driver");
    }
  }
  // An interface with no device behind it (loopback, veth, ...).
  void virtualInterface(const std::string& name, int type = 1) { netDir(name, type); }
  void bridge(const std::string& name, std::initializer_list<std::string> members) {
    const auto dir = netDir(name, 1);
    std::filesystem::create_directories(dir / "bridge");
    std::filesystem::create_directories(dir / "brif");
    for (const auto& member : members) {
      std::filesystem::create_symlink(std::filesystem::path("../../") / member, dir / "brif" / member);
    }
  }
  void mark(const std::string& name, const std::string& entry) {
    std::filesystem::create_directories(root() / "class" / "net" / name / entry);
  }

 private:
  std::filesystem::path netDir(const std::string& name, int type) {
    const auto dir = root() / "class" / "net" / name;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "type") << type << "\n";
    return dir;
  }
  qvtest::TempFolder folder_{"qv-sysfs"};
};
