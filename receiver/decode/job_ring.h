#pragma once
// The decode jobs waiting for the worker: a fixed ring of 64, each owning a copy of its payload.
// Not locked: the worker guards it with its queue mutex.

#include "receiver/decode/job.h"

inline constexpr int KX_JOB_RING_SLOTS = 64;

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
