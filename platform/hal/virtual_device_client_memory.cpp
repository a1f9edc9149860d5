#include "platform/hal/virtual_device_client_memory.h"

namespace qv::hal {

MemoryVirtualDeviceClient::MemoryVirtualDeviceClient(std::optional<std::string> output) : output_(std::move(output)) {}

std::optional<std::string> MemoryVirtualDeviceClient::findVirtualOutput() {
  std::lock_guard lock(mutex_);
  return output_;
}

void MemoryVirtualDeviceClient::setVirtualOutput(std::optional<std::string> output) {
  std::lock_guard lock(mutex_);
  output_ = std::move(output);
}

}  // namespace qv::hal
