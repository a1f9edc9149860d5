#pragma once
// In-memory brightness-key controller: counts the updates and keeps the last session provider.

#include "sender/relays/brightness_key_control.h"

class KZMemoryBrightnessKeys final : public KZBrightnessKeyControl {
 public:
  void update(SessionProvider sessions) override {
    ++updates;
    provider = std::move(sessions);
  }
  int updates = 0;
  SessionProvider provider;
};
