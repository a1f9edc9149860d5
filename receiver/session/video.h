#pragma once
// The session's video: coded frames (0x20, 0x21, 0x24) to the decode worker, raw NV12 frames (0x22)
// drawn at once, and each pass the newest decoded picture to the presenter.

#include <cstddef>
#include <cstdint>

struct kx_receiver_context;

// Starts the decode worker and turns on the decoding capabilities of the display profile. 0 or -1.
int kx_video_open(kx_receiver_context* ctx);
void kx_video_close(kx_receiver_context* ctx);
// The panel the receiver announced bounds every picture from now on: larger streams are refused.
void kx_video_set_limit(kx_receiver_context* ctx, std::uint32_t max_width, std::uint32_t max_height);
// Queues a copy of a 0x20, 0x21 or 0x24 payload for the worker.
void kx_video_submit(kx_receiver_context* ctx, std::uint8_t type, const std::uint8_t* payload, std::size_t len);
// Checks a 0x22 payload and draws it before returning: the payload may be reused afterwards.
void kx_video_show_raw_nv12(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len);
// Takes the newest decoded picture and presents it. True when one was shown.
bool kx_video_present_latest(kx_receiver_context* ctx);
// Session end: drops queued jobs and the waiting picture, resets the decoder and the per-session logs.
void kx_video_reset(kx_receiver_context* ctx);
