#pragma once
// The input debug log: every line to standard error and to "input-debug.log" in the folder
// "<application support>/Quorvastine Receiver/Logs" (0700, the file 0600). At 4 MiB the file moves to
// "input-debug.log.1" (one old file kept). Key codes are never written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t KX_INPUT_LOG_LINE_MAX = 1023;
inline constexpr std::uint64_t KX_INPUT_LOG_ROTATE_BYTES = 4u * 1024u * 1024u;

// printf-style; at most 1023 characters.
void kx_input_log_write(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line for the n-th event received from the sender, when it is sampled; `kind` is peer text. Key
// events are logged without their length.
void kx_input_log_received(std::uint64_t n, std::string_view kind, std::size_t len);
// The log file's path; empty when there is no application-support folder.
std::string kx_input_log_path();
// Whether the n-th (1-based) event of a stream is logged: the first 20 and every 100th.
bool kx_input_log_sampled(std::uint64_t n);
