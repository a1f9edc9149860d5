#pragma once
// An in-memory virtual device: present on the output it is given, absent without one.

#include <mutex>
#include <optional>
#include <string>

#include "platform/hal/virtual_device_client.h"

namespace qv::hal {

class MemoryVirtualDeviceClient final : public VirtualDeviceClient {
 public:
  explicit MemoryVirtualDeviceClient(std::optional<std::string> output = std::nullopt);

  std::optional<std::string> findVirtualOutput() override;
  void setVirtualOutput(std::optional<std::string> output);

 private:
  std::mutex mutex_;
  std::optional<std::string> output_;
};

}  // namespace qv::hal
