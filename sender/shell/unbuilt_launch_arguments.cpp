#include "sender/shell/unbuilt_launch_arguments.h"

#include <string>

#include "platform/log/log.h"

void kxUnbuiltLaunchArguments(const QStringList& arguments) {
  if (arguments.isEmpty()) return;
  qv::log::console("[automation] not built yet; " + std::to_string(arguments.size()) + " launch arguments ignored");
}
