#pragma once
// A small persistent pool that runs the iterations of one loop in parallel and returns after the last.
// The caller takes part, so a pool of one thread runs everything inline.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class KZStripeWorkerPool {
 public:
  // `threadCount` threads work on a loop, the caller's included; at least 1.
  explicit KZStripeWorkerPool(int threadCount);
  ~KZStripeWorkerPool();
  KZStripeWorkerPool(const KZStripeWorkerPool&) = delete;
  KZStripeWorkerPool& operator=(const KZStripeWorkerPool&) = delete;

  int threadCount() const { return static_cast<int>(workers_.size()) + 1; }
  // Runs body(0) … body(count − 1), each once, and returns when all have returned. One loop at a time.
  void run(int count, const std::function<void(int)>& body);

 private:
  void workerLoop();
  void drain(const std::function<void(int)>& body, int count);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void(int)>* body_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int busyWorkers_ = 0;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
