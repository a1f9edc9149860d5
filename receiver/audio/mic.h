#pragma once
// The microphone relay: while the sender asks for it, the default audio input is recorded on a thread of
// its own, converted to the link's PCM and kept in the microphone ring until the main loop sends it.
// One per receiver, in its context. Start and stop run in order on the relay's control queue.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t KX_MIC_CHUNK_BYTES = 3840;  // 960 frames, 20 ms

struct kx_mic_capture;

kx_mic_capture* kx_mic_capture_create();
// Stops the relay and waits for its recording to end.
void kx_mic_capture_destroy(kx_mic_capture* mic);

// Asks for the relay, with or without echo cancellation. Repeating the request while it runs with the
// same setting changes nothing; the other setting restarts the recording.
void kx_mic_capture_start(kx_mic_capture* mic, bool echo_cancellation);
// Ends the relay (when it was asked for or runs): the recording stops and the ring empties.
void kx_mic_capture_stop(kx_mic_capture* mic);
// True while the relay is asked for or running.
bool kx_mic_capture_is_active(kx_mic_capture* mic);
// Takes at most `capacity` bytes of whole frames from the ring; the number taken.
std::size_t kx_mic_capture_drain(kx_mic_capture* mic, std::uint8_t* out, std::size_t capacity);
// Waits until every start and stop asked for so far has run (shut-down, tests).
void kx_mic_capture_settle(kx_mic_capture* mic);
// True while a recording runs.
bool kx_mic_capture_is_running(kx_mic_capture* mic);
