#include "platform/codec/row_band_pool.h"

namespace qv::codec {

RowBandPool::RowBandPool(int workers) {
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { workerLoop(); });
}

RowBandPool::~RowBandPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void RowBandPool::run(int bandCount, const std::function<void(int band)>& band) {
  if (bandCount <= 0) return;
  std::lock_guard jobLock(jobMutex_);
  {
    std::lock_guard lock(mutex_);
    job_ = &band;
    bandCount_ = bandCount;
    nextBand_ = 0;
    unfinished_ = bandCount;
    ++generation_;
  }
  wake_.notify_all();
  runBands();
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return unfinished_ == 0; });
  job_ = nullptr;
}

// Takes bands until none is left; shared by the caller and the workers.
void RowBandPool::runBands() {
  std::unique_lock lock(mutex_);
  while (job_ != nullptr && nextBand_ < bandCount_) {
    const int band = nextBand_++;
    const auto* job = job_;
    lock.unlock();
    (*job)(band);
    lock.lock();
    if (--unfinished_ == 0) done_.notify_all();
  }
}

void RowBandPool::workerLoop() {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    runBands();
  }
}

}  // namespace qv::codec
