#include "sender/link/secure/secure_log.h"

const qv::log::Logger& kzSecureConnectionLog() {
  static const qv::log::Logger logger("com.quorvastine.sender", "connection");
  return logger;
}
