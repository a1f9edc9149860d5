#pragma once
// Hands work to the Qt main thread (the sender's main actor).

#include <functional>

namespace qv::dispatch {

// Queues `work` to run on the main thread's event loop. Safe from any thread; without an application object (at
// exit) the work is dropped with a log line.
void onMain(std::function<void()> work);

// Runs `work` on the main thread and waits for it; runs inline when already there.
void onMainSync(const std::function<void()>& work);

bool isMainThread();

}  // namespace qv::dispatch
