#pragma once
// What a session of this process gets for the facets whose subsystems are not built yet: they keep
// nothing, answer "none" or "not done", and log one line per kind of request that they drop.

#include <memory>

#include "sender/relays/brightness_key_control.h"
#include "sender/relays/session_relays.h"

std::unique_ptr<KXSessionInputRelay> kxUnbuiltInputRelay();
std::unique_ptr<KXSessionAudioRelay> kxUnbuiltAudioRelay();
std::unique_ptr<KXSessionCameraRelay> kxUnbuiltCameraRelay();
// The process's brightness-key controller until the relays build it: it keeps nothing.
KZBrightnessKeyControl& kxUnbuiltBrightnessKeys();
