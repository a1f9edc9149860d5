#pragma once
// The decode module's room in the receiver context: the worker and the raw-frame log.

#include <cstdint>

#include "receiver/decode/decode_worker.h"
#include "receiver/decode/log_once.h"

struct kx_decode_context {
  kx_decode_worker* worker = nullptr;
  kx_log_once raw_log;  // refused raw NV12 frames, one line per kind and session
  // The panel the receiver announced: no picture may be larger (0 until a profile went out).
  std::uint32_t max_width = 0;
  std::uint32_t max_height = 0;
};
