#pragma once
// The process-wide brightness-key controller: it watches the sessions it is handed and taps the
// brightness keys while some session streams to a receiver's virtual display. The relay subsystem
// implements it. Main thread only.

#include <functional>
#include <vector>

class KXDisplaySenderSession;

class KZBrightnessKeyControl {
 public:
  using SessionProvider = std::function<std::vector<KXDisplaySenderSession*>()>;
  virtual ~KZBrightnessKeyControl() = default;

  // Keeps `sessions` and starts or stops the key tap for the sessions it returns now.
  virtual void update(SessionProvider sessions) = 0;
};
