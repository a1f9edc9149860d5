#pragma once
// The connection log the secure channel writes to (subsystem "com.quorvastine.sender", category
// "connection"), shared with the rest of the link.

#include "platform/log/log.h"

const qv::log::Logger& kzSecureConnectionLog();
