#include "platform/hal/absent_virtual_device_client.h"

namespace qv::hal {

std::optional<std::string> AbsentVirtualDeviceClient::findVirtualOutput() { return std::nullopt; }

}  // namespace qv::hal
