#include "stripe_worker_pool.h"

#include <algorithm>

KZStripeWorkerPool::KZStripeWorkerPool(int threadCount) {
  for (int i = 1; i < std::max(threadCount, 1); ++i) workers_.emplace_back([this] { workerLoop(); });
}

KZStripeWorkerPool::~KZStripeWorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void KZStripeWorkerPool::drain(const std::function<void(int)>& body, int count) {
  for (int index = next_.fetch_add(1); index < count; index = next_.fetch_add(1)) body(index);
}

void KZStripeWorkerPool::run(int count, const std::function<void(int)>& body) {
  if (workers_.empty() || count <= 1) {
    for (int index = 0; index < count; ++index) body(index);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    body_ = &body;
    count_ = count;
    next_.store(0);
    busyWorkers_ = static_cast<int>(workers_.size());
    generation_ += 1;
  }
  wake_.notify_all();
  drain(body, count);
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return busyWorkers_ == 0; });
  body_ = nullptr;
}

void KZStripeWorkerPool::workerLoop() {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    const auto* body = body_;
    const int count = count_;
    lock.unlock();
    drain(*body, count);
    lock.lock();
    if (--busyWorkers_ == 0) finished_.notify_one();
  }
}
