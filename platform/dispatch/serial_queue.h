#pragma once
// A named serial queue: one thread that runs submitted work in submission order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "clock.h"

namespace qv::dispatch {

class SerialQueue {
 public:
  // `label` names the thread (cut to 15 bytes for the kernel's thread name).
  explicit SerialQueue(std::string label);
  // Runs everything already submitted (delayed work that is not yet due is dropped), then joins.
  // Must not run on the queue's own thread.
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
  void run();

  std::string label_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  std::multimap<TimePoint, std::function<void()>> delayed_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qv::dispatch
