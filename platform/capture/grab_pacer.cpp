#include "platform/capture/grab_pacer.h"

namespace qv::capture {

std::int64_t GrabPacer::waitNs(std::int64_t nowNs, bool changesPending) const {
  if (!anyGrab_) return changesPending ? 0 : -1;
  if (!changesPending && idleReported_) return -1;
  // Only a grab starts the interval: an idle report in between must not push the next change back.
  const std::int64_t due = lastGrabNs_ + intervalNs_;
  return due > nowNs ? due - nowNs : 0;
}

void GrabPacer::grabbed(std::int64_t nowNs) {
  lastGrabNs_ = nowNs;
  anyGrab_ = true;
  idleReported_ = false;
}

}  // namespace qv::capture
