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

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SerialQueue::async(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  wake_.notify_one();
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
    std::lock_guard lock(mutex_);
    delayed_.emplace(steadyNow() + std::max(delay, Duration::zero()), std::move(work));
  }
  wake_.notify_one();
}

bool SerialQueue::isCurrent() const { return currentQueue == this; }

void SerialQueue::run() {
  currentQueue = this;
  pthread_setname_np(pthread_self(), label_.substr(0, kThreadNameBytes).c_str());
  std::unique_lock lock(mutex_);
  for (;;) {
    const TimePoint now = steadyNow();
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
      work_.push_back(std::move(delayed_.begin()->second));
      delayed_.erase(delayed_.begin());
    }
    if (!work_.empty()) {
      std::function<void()> next = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      next();
      next = nullptr;  // captured state is released on the queue, before the next item runs
      lock.lock();
      continue;
    }
    if (stopping_) return;
    if (delayed_.empty()) {
      wake_.wait(lock);
    } else {
      wake_.wait_until(lock, delayed_.begin()->first);
    }
  }
}

}  // namespace qv::dispatch
