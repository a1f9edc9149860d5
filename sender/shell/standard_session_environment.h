#pragma once
// What a session of this process reaches: the main-thread scheduler, uniform jitter, the standard defaults,
// the shared identity store, the service host, the system's interfaces and VPN hints, the automation, the
// audio server's outputs, the virtual audio device, the process's session observer and the neighbouring
// facets.

#include "sender/session/session_environment.h"

KXSessionEnvironment kxStandardSessionEnvironment();
