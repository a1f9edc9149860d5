#pragma once
// Packet dispatch: the outer dispatcher (handshake types before authentication, envelopes after it) and
// the inner dispatcher of application packets.

#include <cstddef>
#include <cstdint>

struct kx_parser;
struct kx_receiver_context;

inline constexpr std::size_t KX_REJECT_REASON_MAX = 127;

// The parser callback; `user` is the context.
void kx_dispatch_packet(std::uint8_t type, std::uint8_t* payload, std::size_t len, void* user, kx_parser* parser);
// One opened application packet; the payload is followed by a NUL byte.
void kx_dispatch_app_packet(std::uint8_t type, const std::uint8_t* payload, std::size_t len, kx_receiver_context* ctx);

// The idle-screen notice code for a teardown reason (0 for an unknown one).
int kx_dispatch_teardown_notice_code(const char* reason);
