#pragma once
// The decode jobs waiting for the worker: a fixed ring of 64, each owning a copy of its payload.
// Not locked: the worker guards it with its queue mutex.

#include <cstddef>
#include <cstdint>

inline constexpr int KX_JOB_RING_SLOTS = 64;

enum kx_job_kind {
  KX_JOB_PARAM_SETS = 1,
  KX_JOB_FRAME = 2,
  KX_JOB_TILE_DELTA = 3,
  KX_JOB_RESET = 4,
};

struct kx_job {
  int kind = 0;
  std::uint8_t* payload = nullptr;  // malloc'd copy, nullptr for an empty payload
  std::size_t size = 0;
};

struct kx_job_ring {
  kx_job slot[KX_JOB_RING_SLOTS];
  int write_idx = 0;
  int read_idx = 0;
  int count = 0;
};

// Takes ownership of `job` and returns 0, or returns -1 when the ring is full (the job stays the caller's).
int kx_job_ring_push(kx_job_ring* ring, kx_job* job);
// The oldest job (now the caller's), or -1 when the ring is empty.
int kx_job_ring_pop(kx_job_ring* ring, kx_job* job);
// Frees every queued job.
void kx_job_ring_clear(kx_job_ring* ring);
// A job with a copy of `payload`, or -1 when memory runs out.
int kx_job_make(int kind, const std::uint8_t* payload, std::size_t size, kx_job* job);
void kx_job_free(kx_job* job);
