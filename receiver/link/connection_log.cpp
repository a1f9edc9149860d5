#include "receiver/link/connection_log.h"

#include "receiver/log/log.h"

void kx_connection_log_event(const char* name, long long value) {
  kx_log_notice(KX_LOG_CONNECTION, "%s value=%lld", name, value);
}
