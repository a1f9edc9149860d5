#pragma once
// One sender connection from accept to close: the read pass, the idle watchdog, the handshake deadline,
// raw handshake frames, the connection event log and the end of a session.

#include <cstddef>
#include <cstdint>

struct kx_receiver_context;

inline constexpr std::size_t KX_READ_CHUNK_BYTES = 262144;

// Watchdog results.
inline constexpr int KX_WATCHDOG_OK = 0;
inline constexpr int KX_WATCHDOG_EXPIRED = 1;
inline constexpr int KX_WATCHDOG_CLOCK_BACKWARDS = 2;

// "[connection] <name> value=<value>" on standard error and in the system log.
void kx_connection_log(const char* name, long long value);

// 1 when the idle time reached the limit; 2 when the clock went backwards (the last receive time moves to
// now, idle time 0); 0 otherwise or when a pointer is missing.
int kx_idle_watchdog_check(std::uint64_t now_ms, std::uint64_t* last_rx_ms, std::uint64_t limit_ms,
                           std::uint64_t* idle_ms);

// Takes a waiting connection when there is none; sends the secure hello. True when a client was accepted.
bool kx_connection_accept(kx_receiver_context* ctx);
// Reads and dispatches for at most the read budget, then applies the idle watchdog and the handshake
// deadline. True when bytes were read or consumed.
bool kx_connection_read_pass(kx_receiver_context* ctx);
// Frames and queues one unencrypted handshake packet (0x01, 0x03 or 0x04); nothing without a client.
void kx_send_raw_packet(kx_receiver_context* ctx, std::uint8_t type, const std::uint8_t* payload, std::size_t len);
// Ends the session and returns the receiver to idle.
void close_client(kx_receiver_context* ctx);
