#pragma once
// What the service of this process gets for the pieces that other subsystems have not built yet: a relay
// controller that installs no monitors and a permissions window that is only logged.

#include <memory>

#include "sender/relays/input_relay_controller.h"

std::unique_ptr<KXInputRelayController> kxUnbuiltInputRelayController();
void kxUnbuiltPermissionAssistant(bool visible);
