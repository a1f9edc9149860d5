#include "platform/dispatch/clock.h"

namespace qv::dispatch {

double Clock::uptimeSeconds() const {
  return std::chrono::duration<double>(now().time_since_epoch()).count();
}

TimePoint SystemClock::now() const {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

const SystemClock& SystemClock::instance() {
  static const SystemClock clock;
  return clock;
}

}  // namespace qv::dispatch
