#pragma once
// An in-memory virtual device for tests: present on the output it is given, absent without one.

#include <mutex>
#include <optional>
#include <string>

#include "platform/hal/virtual_device_client.h"

namespace qv::hal {

class MemoryVirtualDeviceClient final : public VirtualDeviceClient {
 public:
  explicit MemoryVirtualDeviceClient(std::optional<std::string> output = std::nullopt) : output_(std::move(output)) {}

  std::optional<std::string> findVirtualOutput() override {
    std::lock_guard lock(mutex_);
    return output_;
  }
  void setVirtualOutput(std::optional<std::string> output) {
    std::lock_guard lock(mutex_);
    output_ = std::move(output);
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> output_;
};

}  // namespace qv::hal
