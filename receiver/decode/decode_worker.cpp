#include "receiver/decode/decode_worker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/frametrace/frame_trace.h"
#include "receiver/decode/decoder.h"
#include "receiver/decode/job.h"
#include "receiver/decode/latest_slot.h"
#include "receiver/decode/tile_delta.h"

struct kx_decode_worker {
  kx_decoder* dec = nullptr;
  kx_tile_delta* tiles = nullptr;
  std::thread thread;
  std::mutex queue_mutex;
  std::condition_variable job_available;
  std::condition_variable reset_done;
  kx_job_ring ring;
  bool stop = false;
  std::uint64_t reset_requests = 0;
  std::uint64_t reset_completions = 0;
  kx_latest_slot latest;
  int wake_fd = -1;
  std::atomic<std::uint64_t> limit{0};  // width << 32 | height; 0 until set
  std::uint64_t applied_limit = 0;      // the worker thread's copy
};

namespace {

void on_picture(void* user, kx_picture* picture) {
  kx_latest_slot_put(&static_cast<kx_decode_worker*>(user)->latest, picture);
}

void apply_tiles(kx_decode_worker* worker, const kx_job& job) {
  kx_picture picture;
  if (kx_tile_delta_apply(worker->tiles, job.payload, job.size, &picture.buffer) == 0) {
    picture.whole = !kx_tile_delta_changed(worker->tiles, &picture.changed);
    kx_latest_slot_put(&worker->latest, &picture);
  }
}

static_assert(KX_JOB_PADDING >= KX_DECODER_PADDING);

// The access unit goes to the decoder where it lies; the decoder frees it.
void feed(kx_decode_worker* worker, kx_job& job) {
  if (job.payload == nullptr) return;
  kx_decoder_feed_owned(worker->dec, std::exchange(job.payload, nullptr), job.size);
}

void reset_all(kx_decode_worker* worker) {
  kx_decoder_reset(worker->dec);
  kx_tile_delta_reset(worker->tiles);
  kx_latest_slot_clear(&worker->latest);
  std::lock_guard lock(worker->queue_mutex);
  worker->reset_completions = worker->reset_requests;
  worker->reset_done.notify_all();
}

void apply_limit(kx_decode_worker* worker) {
  const std::uint64_t limit = worker->limit.load();
  if (limit == worker->applied_limit) return;
  worker->applied_limit = limit;
  const auto width = static_cast<std::uint32_t>(limit >> 32);
  const auto height = static_cast<std::uint32_t>(limit);
  kx_decoder_set_limit(worker->dec, width, height);
  kx_tile_delta_set_limit(worker->tiles, static_cast<int>(width), static_cast<int>(height));
}

void run_job(kx_decode_worker* worker, kx_job& job) {
  apply_limit(worker);
  switch (job.kind) {
    case KX_JOB_PARAM_SETS: kx_decoder_set_param_sets(worker->dec, job.payload, job.size); break;
    case KX_JOB_FRAME: feed(worker, job); break;
    case KX_JOB_TILE_DELTA: apply_tiles(worker, job); break;
    case KX_JOB_RESET: reset_all(worker); break;
  }
}

// Failures are logged by the decoder and the assembler; a failed job is simply dropped.
void run(kx_decode_worker* worker) {
  for (;;) {
    kx_job job;
    {
      std::unique_lock lock(worker->queue_mutex);
      worker->job_available.wait(lock, [&] { return worker->stop || worker->ring.count > 0; });
      if (kx_job_ring_pop(&worker->ring, &job) != 0) return;  // stopping with nothing queued
    }
    run_job(worker, job);
    if (job.kind == KX_JOB_FRAME || job.kind == KX_JOB_TILE_DELTA) qv::frametrace::mark("decoded", 0, job.kind);
    kx_job_free(&job);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(worker->wake_fd, &one, sizeof one);  // full counter: already awake
  }
}

void release(kx_decode_worker* worker) {
  kx_decoder_destroy(worker->dec);
  kx_tile_delta_destroy(worker->tiles);
  kx_job_ring_clear(&worker->ring);
  if (worker->wake_fd >= 0) close(worker->wake_fd);
  delete worker;
}

}  // namespace

kx_decode_worker* kx_decode_worker_create() {
  auto* worker = new (std::nothrow) kx_decode_worker();
  if (worker == nullptr) return nullptr;
  worker->dec = kx_decoder_create();
  worker->tiles = kx_tile_delta_create();
  worker->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (worker->dec == nullptr || worker->tiles == nullptr || worker->wake_fd < 0) {
    release(worker);
    return nullptr;
  }
  kx_decoder_set_pixbuf_cb(worker->dec, on_picture, worker);
  try {
    worker->thread = std::thread(run, worker);
  } catch (const std::system_error&) {
    release(worker);
    return nullptr;
  }
  return worker;
}

void kx_decode_worker_destroy(kx_decode_worker* worker) {
  if (worker == nullptr) return;
  {
    std::lock_guard lock(worker->queue_mutex);
    worker->stop = true;
    kx_job_ring_clear(&worker->ring);
  }
  worker->job_available.notify_all();
  worker->reset_done.notify_all();
  worker->thread.join();
  release(worker);
}

int kx_decode_worker_submit(kx_decode_worker* worker, int kind, const std::uint8_t* payload, std::size_t size) {
  if (kind != KX_JOB_PARAM_SETS && kind != KX_JOB_FRAME && kind != KX_JOB_TILE_DELTA) return -1;
  kx_job job;
  if (kx_job_make(kind, payload, size, &job) != 0) return -1;
  int result = -1;
  {
    std::lock_guard lock(worker->queue_mutex);
    if (!worker->stop) result = kx_job_ring_push(&worker->ring, &job);
  }
  if (result != 0) {
    kx_job_free(&job);
    return -1;
  }
  worker->job_available.notify_one();
  return 0;
}

void kx_decode_worker_set_limit(kx_decode_worker* worker, std::uint32_t max_width, std::uint32_t max_height) {
  worker->limit.store(std::uint64_t{max_width} << 32 | max_height);
}

int kx_decode_worker_wake_fd(const kx_decode_worker* worker) { return worker->wake_fd; }

void kx_decode_worker_clear_wake(kx_decode_worker* worker) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(worker->wake_fd, &count, sizeof count);  // empty: already quiet
}

int kx_decode_worker_pending(kx_decode_worker* worker) {
  std::lock_guard lock(worker->queue_mutex);
  return worker->ring.count;
}

int kx_decode_worker_take_latest(kx_decode_worker* worker, kx_picture* picture, std::uint64_t* decoded,
                                 std::uint64_t* skipped) {
  return kx_latest_slot_take(&worker->latest, picture, decoded, skipped);
}

void kx_decode_worker_reset(kx_decode_worker* worker) {
  std::unique_lock lock(worker->queue_mutex);
  if (worker->stop) return;
  kx_job_ring_clear(&worker->ring);
  const std::uint64_t request = ++worker->reset_requests;
  kx_job reset{KX_JOB_RESET, nullptr, 0};
  kx_job_ring_push(&worker->ring, &reset);  // the ring was just emptied
  worker->job_available.notify_one();
  worker->reset_done.wait(lock, [&] { return worker->reset_completions >= request || worker->stop; });
}

int kx_decode_worker_hevc_hardware(kx_decode_worker* worker) { return kx_decoder_supports_hevc_hwdecode(worker->dec); }
