#include "platform/dispatch/serial_queue.h"

#include <pthread.h>

#include <algorithm>
#include <exception>

namespace qv::dispatch {
namespace {

constexpr std::size_t kThreadNameBytes = 15;  // the kernel keeps 16 bytes including the terminator

thread_local const SerialQueue* currentQueue = nullptr;

TimePoint steadyNow() {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

}  // namespace

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)),
      shared_(std::make_shared<Shared>()),
      thread_([shared = shared_, this, name = label_.substr(0, kThreadNameBytes)] { run(shared, this, name); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_one();
  if (isCurrent()) {
    currentQueue = nullptr;
    thread_.detach();
  } else {
    thread_.join();
  }
}

void SerialQueue::async(std::function<void()> work) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->work.push_back(std::move(work));
  }
  shared_->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work) {
  if (isCurrent()) {
    work();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  std::exception_ptr failure;
  async([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(doneMutex);
    done = true;
    doneSignal.notify_one();
  });
  std::unique_lock lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
  if (failure) std::rethrow_exception(failure);
}

void SerialQueue::asyncAfter(Duration delay, std::function<void()> work) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->delayed.emplace(steadyNow() + std::max(delay, Duration::zero()), std::move(work));
  }
  shared_->wake.notify_one();
}

bool SerialQueue::isCurrent() const { return currentQueue == this; }

// Reads nothing of `queue` but its address: the queue may be gone while its last work finishes.
void SerialQueue::run(const std::shared_ptr<Shared>& shared, const SerialQueue* queue, const std::string& threadName) {
  currentQueue = queue;
  pthread_setname_np(pthread_self(), threadName.c_str());
  std::unique_lock lock(shared->mutex);
  for (;;) {
    const TimePoint now = steadyNow();
    while (!shared->delayed.empty() && shared->delayed.begin()->first <= now) {
      shared->work.push_back(std::move(shared->delayed.begin()->second));
      shared->delayed.erase(shared->delayed.begin());
    }
    if (!shared->work.empty()) {
      std::function<void()> next = std::move(shared->work.front());
      shared->work.pop_front();
      lock.unlock();
      next();
      next = nullptr;  // captured state is released on the queue, before the next item runs
      lock.lock();
      continue;
    }
    if (shared->stopping) return;
    if (shared->delayed.empty()) {
      shared->wake.wait(lock);
    } else {
      shared->wake.wait_until(lock, shared->delayed.begin()->first);
    }
  }
}

}  // namespace qv::dispatch
