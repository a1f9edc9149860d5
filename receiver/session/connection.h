#pragma once
// One sender connection from accept to close: the read pass, the idle watchdog, the handshake deadline,
// raw handshake frames, sealed application packets and the envelopes opened.

#include <cstddef>
#include <cstdint>

struct kx_receiver_context;

inline constexpr std::size_t KX_READ_CHUNK_BYTES = 262144;
inline constexpr std::size_t KX_DECRYPT_BUF_INITIAL = 65536;
inline constexpr std::size_t KX_ENCRYPT_BUF_INITIAL = 16384;

// Makes the accepted socket the context's connection and sends the secure hello.
void kx_connection_start(kx_receiver_context* ctx, int fd, std::uint32_t peer);
// Reads and dispatches for at most the read budget, then applies the idle watchdog, the silence limit
// and the handshake deadline. True when bytes were read or consumed.
bool kx_connection_read_pass(kx_receiver_context* ctx);
// Frames and queues one unencrypted handshake packet (0x01, 0x03 or 0x04); nothing without a client.
void kx_connection_send_raw(kx_receiver_context* ctx, std::uint8_t type, const std::uint8_t* payload, std::size_t len);
// Seals and queues one application packet. 0, or -1 without a client, before the channel is established,
// without memory, or when sealing or queueing fails (a queue failure also sets the closing flag).
int kx_connection_send_sealed(kx_receiver_context* ctx, std::uint8_t type, const std::uint8_t* payload, std::size_t len);
// Opens one envelope into the context's decrypt buffer (the payload followed by a NUL byte). 0, or -1 with
// the closing flag set when there is no memory or the envelope does not open.
int kx_connection_open_envelope(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len,
                                std::uint8_t* type, std::size_t* inner_len);
// A handshake message arrived: logs the connection, whose end is logged from then on, and keeps the
// display awake for it. Until then the
// connection is one of the unauthenticated ones counted in the refusal tally when they end.
void kx_connection_announce(kx_receiver_context* ctx);
// Ends the session on request, else pushes out what the send queue holds.
void kx_connection_finish_pass(kx_receiver_context* ctx, std::uint64_t now);
// Closes the socket and readies the parser, the send queue and the secure session for the next sender.
void kx_connection_close(kx_receiver_context* ctx);
