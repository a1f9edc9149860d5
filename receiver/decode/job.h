#pragma once
// One decode job: what the worker is asked to do, with its own copy of the payload.

#include <cstddef>
#include <cstdint>

enum kx_job_kind {
  KX_JOB_PARAM_SETS = 1,
  KX_JOB_FRAME = 2,
  KX_JOB_TILE_DELTA = 3,
  KX_JOB_RESET = 4,
};

// Zero bytes after each payload, so that a decoder may read it where it lies.
inline constexpr std::size_t KX_JOB_PADDING = 64;

struct kx_job {
  int kind = 0;
  std::uint8_t* payload = nullptr;  // malloc'd copy with KX_JOB_PADDING zero bytes after it, nullptr when empty
  std::size_t size = 0;
};

// A job with a copy of `payload`, or -1 when memory runs out.
int kx_job_make(int kind, const std::uint8_t* payload, std::size_t size, kx_job* job);
void kx_job_free(kx_job* job);
