#include "sender/shell/wiring/unbuilt_service_facets.h"

#include "platform/log/log.h"

namespace {

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.sender", "facets");
  return instance;
}

class UnbuiltInputRelayController final : public KXInputRelayController {
 public:
  void installKeyboardMonitors() override {
    logger().notice("input relay: local input monitors not built yet; events stay on this machine");
  }
  void installMouseMonitors() override {}
  void installScrollMonitors() override {}

 protected:
  void removeMonitors() override {}
};

}  // namespace

std::unique_ptr<KXInputRelayController> kxUnbuiltInputRelayController() {
  return std::make_unique<UnbuiltInputRelayController>();
}

void kxUnbuiltPermissionAssistant(bool visible) {
  logger().notice(std::string("permissions window: not built yet; asked to ") + (visible ? "show" : "close"));
}
