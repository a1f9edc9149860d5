#pragma once
// The video decoder: H.264 or HEVC from the parameter-set message (0x20), access units (0x21) as NAL
// units behind 4-byte big-endian lengths. Low delay with slice threads only (frame threads hold
// pictures back); VAAPI when a render node opens, else software, chosen once at creation.

#include <cstddef>
#include <cstdint>

#include "receiver/decode/picture.h"

struct kx_dec;

// Receives each decoded picture (NV12), on the thread that feeds the decoder.
using kx_dec_picture_cb = void (*)(void* user, kx_picture* picture);

kx_dec* kx_dec_create();
void kx_dec_destroy(kx_dec* dec);
void kx_dec_set_pixbuf_cb(kx_dec* dec, kx_dec_picture_cb cb, void* user);
// Opens the decoder for new parameter sets; the same message as the last accepted one changes nothing.
// A message that does not parse leaves the open decoder as it is. 0 or -1.
int kx_dec_set_param_sets(kx_dec* dec, const std::uint8_t* msg, std::size_t len);
// Decodes one access unit; its pictures reach the callback before this returns. 0 or -1 (dropped).
int kx_dec_feed_frame(kx_dec* dec, const std::uint8_t* data, std::size_t len);
// Closes the decoder (session end): the next access unit needs parameter sets first.
void kx_dec_reset(kx_dec* dec);
// Access units that failed to decode since the last parameter sets.
std::uint64_t kx_dec_errors(const kx_dec* dec);
int kx_dec_supports_hevc_hwdecode(const kx_dec* dec);
int kx_dec_supports_hevc_softwaredecode();
