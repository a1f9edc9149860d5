#pragma once
// The media relays' share of the session: system audio and volume from the sender, the microphone and
// camera relays it asks for, and their packets sent back each pass.

#include <cstddef>
#include <cstdint>

struct kx_receiver_context;

inline constexpr std::size_t KX_MIC_SEND_BACKLOG_MAX = 524288;
inline constexpr std::size_t KX_CAMERA_SEND_BACKLOG_MAX = 786432;
inline constexpr int KX_RELAY_PACKETS_PER_PASS = 4;

void kx_media_on_system_audio(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len);
void kx_media_on_volume(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len);
void kx_media_on_mic_control(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len);
void kx_media_on_camera_control(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len);
// Sends what the relays produced (with a client and no close pending), within the send-backlog limits.
void kx_media_send_relays(kx_receiver_context* ctx);
// True while the microphone or the camera relay runs: their threads leave packets for the loop to send.
bool kx_media_relays_active(const kx_receiver_context* ctx);
// Stops both relays (the user withdrew camera and microphone use, or the session ended).
void kx_media_stop_relays(kx_receiver_context* ctx);
// End of a session: the playback device closes and both relays stop.
void kx_media_session_ended(kx_receiver_context* ctx);
// Shut-down: as at a session's end, and waits until the relays have stopped.
void kx_media_close(kx_receiver_context* ctx);
