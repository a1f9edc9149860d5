#include "receiver/decode/parallel_for.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

struct kx_parallel_for {
  std::mutex mutex;
  std::condition_variable start;
  std::condition_variable done;
  std::vector<std::thread> threads;
  std::uint64_t generation = 0;
  int busy = 0;
  bool stop = false;
  void (*fn)(void*, int) = nullptr;
  void* ctx = nullptr;
  int count = 0;
  std::atomic<int> next{0};
};

namespace {

void work(kx_parallel_for* par, void (*fn)(void*, int), void* ctx, int count) {
  for (int i = par->next.fetch_add(1); i < count; i = par->next.fetch_add(1)) fn(ctx, i);
}

void helper(kx_parallel_for* par) {
  std::uint64_t seen = 0;
  std::unique_lock lock(par->mutex);
  for (;;) {
    par->start.wait(lock, [&] { return par->stop || par->generation != seen; });
    if (par->stop) return;
    seen = par->generation;
    auto* fn = par->fn;
    void* ctx = par->ctx;
    const int count = par->count;
    ++par->busy;
    lock.unlock();
    work(par, fn, ctx, count);
    lock.lock();
    if (--par->busy == 0) par->done.notify_all();
  }
}

}  // namespace

kx_parallel_for* kx_parallel_for_create(int helpers) {
  auto* par = new (std::nothrow) kx_parallel_for();
  if (par == nullptr) return nullptr;
  try {
    for (int i = 0; i < helpers; ++i) par->threads.emplace_back(helper, par);
  } catch (const std::system_error&) {
    kx_parallel_for_destroy(par);
    return nullptr;
  }
  return par;
}

void kx_parallel_for_destroy(kx_parallel_for* par) {
  if (par == nullptr) return;
  {
    std::lock_guard lock(par->mutex);
    par->stop = true;
  }
  par->start.notify_all();
  for (std::thread& t : par->threads) t.join();
  delete par;
}

void kx_parallel_for_run(kx_parallel_for* par, int count, void (*fn)(void* ctx, int index), void* ctx) {
  {
    // A helper that woke late for the previous loop may still be inside it; the index must not be reset
    // under it.
    std::unique_lock lock(par->mutex);
    par->done.wait(lock, [&] { return par->busy == 0; });
    par->fn = fn;
    par->ctx = ctx;
    par->count = count;
    par->next.store(0);
    ++par->generation;
  }
  par->start.notify_all();
  work(par, fn, ctx, count);
  std::unique_lock lock(par->mutex);
  par->done.wait(lock, [&] { return par->busy == 0; });
}
