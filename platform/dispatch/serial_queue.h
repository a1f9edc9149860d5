#pragma once
// A named serial queue: one thread that runs submitted work in submission order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "clock.h"

namespace qv::dispatch {

class SerialQueue {
 public:
  // `label` names the thread (cut to 15 bytes for the kernel's thread name).
  explicit SerialQueue(std::string label);
  // Runs everything already submitted (delayed work that is not yet due is dropped), then joins. On the
  // queue's own thread (its last owner released by its own work) it never joins itself: the thread
  // finishes that work and ends on its own.
  ~SerialQueue();

  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  void async(std::function<void()> work);
  // Runs `work` on the queue and waits for it. Called from the queue's own thread it runs inline.
  // An exception thrown by `work` reaches the caller.
  void sync(const std::function<void()>& work);
  // Runs `work` on the queue after `delay` (steady clock); once due it queues behind work already submitted.
  void asyncAfter(Duration delay, std::function<void()> work);

  bool isCurrent() const;

 private:
  // Owned by the queue and its thread together, so that the thread outlives a queue destroyed on it.
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> work;
    std::multimap<TimePoint, std::function<void()>> delayed;
    bool stopping = false;
  };
  static void run(const std::shared_ptr<Shared>& shared, const SerialQueue* queue, const std::string& threadName);

  std::string label_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace qv::dispatch
