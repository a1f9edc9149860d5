#pragma once
// One sender connection from accept to close: the read pass, the idle watchdog, the handshake deadline,
// raw handshake frames and the end of a session.

#include <cstddef>
#include <cstdint>

struct kx_receiver_context;

inline constexpr std::size_t KX_READ_CHUNK_BYTES = 262144;

// Makes the accepted socket the context's connection and sends the secure hello.
void kx_connection_start(kx_receiver_context* ctx, int fd, std::uint32_t peer);
// Reads and dispatches for at most the read budget, then applies the idle watchdog and the handshake
// deadline. True when bytes were read or consumed.
bool kx_connection_read_pass(kx_receiver_context* ctx);
// Frames and queues one unencrypted handshake packet (0x01, 0x03 or 0x04); nothing without a client.
void kx_connection_send_raw(kx_receiver_context* ctx, std::uint8_t type, const std::uint8_t* payload, std::size_t len);
// Closes on request, else pushes out what the send queue holds.
void kx_connection_finish_pass(kx_receiver_context* ctx, std::uint64_t now);
// Ends the session and returns the receiver to idle.
void kx_connection_close(kx_receiver_context* ctx);
