#pragma once
// Timestamps of the video path's stages for the glass-to-glass benchmark. Off unless the environment
// variable QV_FRAME_TRACE names a file when the process first marks a stage; then every mark appends
// "stage id detail t_ns" (CLOCK_MONOTONIC, comparable between processes on one machine) to that file.
// Any thread may mark.

#include <cstdint>

namespace qv::frametrace {

// True when tracing is on (the variable is read once).
bool enabled();

// Records that `stage` happened now to the item `id` (a capture time, a sequence number, a counter).
void mark(const char* stage, std::int64_t id, std::int64_t detail = 0);

}  // namespace qv::frametrace
