#pragma once
// Stops a capture worker that polls an eventfd beside its X connection: raises the flag, wakes the poll
// and waits for the thread, or lets it go when called from one of its own handlers.

#include <atomic>
#include <thread>

namespace qv::capture {

void stopWorker(std::atomic<bool>& stopRequested, int wakeFd, std::thread& thread);

}  // namespace qv::capture
