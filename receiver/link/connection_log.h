#pragma once
// The connection event log: one "[connection] <name> value=<value>" line per event.

// On standard error and in the system log.
void kx_connection_log_event(const char* name, long long value);
