#pragma once
// Packet dispatch: the outer dispatcher (handshake types before authentication, envelopes after it), the
// inner dispatcher of application packets, and the sealed send path.

#include <cstddef>
#include <cstdint>

struct kx_parser;
struct kx_receiver_context;

inline constexpr std::size_t KX_DECRYPT_BUF_INITIAL = 65536;
inline constexpr std::size_t KX_ENCRYPT_BUF_INITIAL = 16384;
inline constexpr std::size_t KX_REJECT_REASON_MAX = 127;

// The parser callback; `user` is the context.
void kx_dispatch_packet(std::uint8_t type, std::uint8_t* payload, std::size_t len, void* user, kx_parser* parser);
// One opened application packet; the payload is followed by a NUL byte.
void kx_dispatch_app_packet(std::uint8_t type, const std::uint8_t* payload, std::size_t len, kx_receiver_context* ctx);
// Seals and queues one application packet. 0, or -1 without a client, before the channel is established,
// without memory, or when sealing or queueing fails (a queue failure also sets the closing flag).
int kx_dispatch_send_sealed(kx_receiver_context* ctx, std::uint8_t type, const std::uint8_t* payload, std::size_t len);

// The idle-screen notice code for a teardown reason (0 for an unknown one).
int kx_dispatch_teardown_notice_code(const char* reason);
