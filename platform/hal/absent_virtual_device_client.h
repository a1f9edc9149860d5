#pragma once
// The virtual device as this process sees it while no audio plug-in publishes one: never present.

#include <optional>
#include <string>

#include "platform/hal/virtual_device_client.h"

namespace qv::hal {

class AbsentVirtualDeviceClient final : public VirtualDeviceClient {
 public:
  std::optional<std::string> findVirtualOutput() override;
};

}  // namespace qv::hal
