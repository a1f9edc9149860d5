#include "receiver/link/connection_log.h"

#include <cstdio>

#include "platform/log/log.h"

void kx_connection_log_event(const char* name, long long value) {
  static const qv::log::Logger logger("com.quorvastine.receiver", "connection");
  std::fprintf(stderr, "[connection] %s value=%lld\n", name, value);
  char line[160];
  std::snprintf(line, sizeof line, "%s value=%lld", name, value);
  logger.notice(line);
}
