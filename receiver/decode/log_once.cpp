#include "receiver/decode/log_once.h"

bool kx_log_once_first(kx_log_once* log, int kind) {
  const std::uint32_t bit = std::uint32_t{1} << (kind & 31);
  if ((log->seen & bit) != 0) return false;
  log->seen |= bit;
  return true;
}

void kx_log_once_clear(kx_log_once* log) { log->seen = 0; }
