#include "receiver/decode/job.h"

#include <cstdlib>
#include <cstring>

int kx_job_make(int kind, const std::uint8_t* payload, std::size_t size, kx_job* job) {
  *job = kx_job{kind, nullptr, size};
  if (size == 0) return 0;
  job->payload = static_cast<std::uint8_t*>(std::malloc(size + KX_JOB_PADDING));
  if (job->payload == nullptr) return -1;
  std::memcpy(job->payload, payload, size);
  std::memset(job->payload + size, 0, KX_JOB_PADDING);
  return 0;
}

void kx_job_free(kx_job* job) {
  std::free(job->payload);
  *job = kx_job{};
}
