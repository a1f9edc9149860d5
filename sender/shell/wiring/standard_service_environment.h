#pragma once
// What the service of this process reaches: the main-thread scheduler, the standard defaults, the
// system's preferred languages, a secure pairing PIN, the add-on store under the user's data folder, the
// brightness-key controller, the sessions' standard environment, the automation and the application's end.

#include "sender/service/service_environment.h"

KXServiceEnvironment kxStandardServiceEnvironment();
