#pragma once
// A small set of persistent worker threads that run one job split into row bands, so a large frame is
// converted on several cores without starting a thread per frame.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::codec {

class RowBandPool {
 public:
  // `workers` threads beside the caller's own; 0 runs every band on the caller.
  explicit RowBandPool(int workers);
  ~RowBandPool();
  RowBandPool(const RowBandPool&) = delete;
  RowBandPool& operator=(const RowBandPool&) = delete;

  // Runs band(0) … band(bandCount - 1), the caller taking its share, and returns when all are done.
  // One job at a time: concurrent callers wait for each other.
  void run(int bandCount, const std::function<void(int band)>& band);

  int workerCount() const { return static_cast<int>(threads_.size()); }

 private:
  void workerLoop();
  void runBands();

  std::mutex jobMutex_;  // serialises callers of run()
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(int)>* job_ = nullptr;
  int bandCount_ = 0;
  int nextBand_ = 0;
  int unfinished_ = 0;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qv::codec
