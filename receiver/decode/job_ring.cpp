#include "receiver/decode/job_ring.h"

int kx_job_ring_push(kx_job_ring* ring, kx_job* job) {
  if (ring->count == KX_JOB_RING_SLOTS) return -1;
  ring->slot[ring->write_idx] = *job;
  *job = kx_job{};
  ring->write_idx = (ring->write_idx + 1) % KX_JOB_RING_SLOTS;
  ++ring->count;
  return 0;
}

int kx_job_ring_pop(kx_job_ring* ring, kx_job* job) {
  if (ring->count == 0) return -1;
  *job = ring->slot[ring->read_idx];
  ring->slot[ring->read_idx] = kx_job{};
  ring->read_idx = (ring->read_idx + 1) % KX_JOB_RING_SLOTS;
  --ring->count;
  return 0;
}

void kx_job_ring_clear(kx_job_ring* ring) {
  kx_job job;
  while (kx_job_ring_pop(ring, &job) == 0) kx_job_free(&job);
}
