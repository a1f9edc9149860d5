#pragma once
// Delays for main-thread coroutines, through an injectable Scheduler so that tests can await in virtual time.

#include <qcoro/qcorotask.h>

#include "platform/dispatch/clock.h"

namespace qv::dispatch {

// Completes when `scheduler` fires a task scheduled `delay` from now; the coroutine resumes on the
// scheduler's executor. The scheduler must outlive the wait.
QCoro::Task<> sleepFor(Scheduler& scheduler, Duration delay);

}  // namespace qv::dispatch
