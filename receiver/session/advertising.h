#pragma once
// The receiver on the network: its registration and TXT record following the addresses, the sender
// roster for the picker, and the connect requests with the PIN typed on the receiver.

#include <cstdint>

struct kx_receiver_context;

inline constexpr const char* KX_PREFS_TARGET_SENDER_ID = "targetSenderID";

// Opens the registry, registers the service (when an address exists) and starts browsing. Discovery that
// cannot start leaves the receiver unadvertised; it is never fatal.
void kx_advertising_start(kx_receiver_context* ctx);
void kx_advertising_stop(kx_receiver_context* ctx);
// The receiver's TXT record, in place (registering when there is no registration).
void kx_advertising_update_txt(kx_receiver_context* ctx);
// The addresses changed: register anew and rebuild the roster.
void kx_advertising_addresses_changed(kx_receiver_context* ctx);
// The picker and connect action bits (no client only).
void kx_advertising_apply_actions(kx_receiver_context* ctx, std::uint32_t actions, std::uint64_t now_ms);
// With no client: drops a lapsed request and runs the discovery results that arrived.
void kx_advertising_serve(kx_receiver_context* ctx, std::uint64_t now_ms);

// A session hello or ack arrived: a pending request is answered.
void kx_advertising_session_began(kx_receiver_context* ctx);
// A reply or confirmation failed with `code`: the request is dropped; a lockout that drew a new PIN ends the
// PIN override (the new PIN stays), any other failure, a lockout already running included, restores the
// receiver's own PIN.
void kx_advertising_handshake_failed(kx_receiver_context* ctx, int code);
// The pairing succeeded: the override ends (the session drew a new PIN), the PIN pad empties, the roster's
// paired flags follow the trust list.
void kx_advertising_pairing_succeeded(kx_receiver_context* ctx);
// A session ended before its hello while a request is still pending: the status says so again.
void kx_advertising_session_closed(kx_receiver_context* ctx, bool had_hello);
