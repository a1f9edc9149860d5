#pragma once
// The decode module's room in the receiver context: the worker and the raw-frame log.

#include "receiver/decode/decode_worker.h"
#include "receiver/decode/log_once.h"

struct kx_decode_context {
  kx_decode_worker* worker = nullptr;
  kx_log_once raw_log;  // refused raw NV12 frames, one line per kind and session
};
