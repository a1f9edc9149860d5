#pragma once
// When the capture loop acts: a change is grabbed at once when the last grab is at least one frame interval
// old, and held only until a full interval has passed since it; a still screen is reported idle one
// interval after the last grab, then the loop sleeps until the next change. Times are the caller's, so the
// rules can be driven by any clock.

#include <cstdint>

namespace qv::capture {

class GrabPacer {
 public:
  explicit GrabPacer(std::int64_t minimumIntervalNs) : intervalNs_(minimumIntervalNs) {}

  // Nanoseconds until the loop should grab (or report idle): 0 now, -1 when only an event can wake it.
  // The first grab waits for the first change.
  std::int64_t waitNs(std::int64_t nowNs, bool changesPending) const;
  // A grab was attempted at `nowNs`, whether or not a frame came of it.
  void grabbed(std::int64_t nowNs);
  void idleReported() { idleReported_ = true; }

 private:
  std::int64_t intervalNs_;
  std::int64_t lastGrabNs_ = 0;
  bool anyGrab_ = false;
  bool idleReported_ = true;
};

}  // namespace qv::capture
