#pragma once
// The video decoder: H.264 or HEVC from the parameter-set message (0x20), access units (0x21) as NAL
// units behind 4-byte big-endian lengths, which the decoder takes as they are (its extradata is the
// codec's configuration record). Low delay with slice threads only (frame threads hold pictures back);
// VAAPI when a render node opens, else software, chosen once at creation.

#include <cstddef>
#include <cstdint>

#include "receiver/decode/picture.h"

struct kx_decoder;

// The largest picture side any stream may declare until a limit is set.
inline constexpr std::uint32_t KX_DECODER_MAX_SIDE = 8192;
// Bytes after an owned access unit that must be there, zeroed, for the decoder's readers.
inline constexpr std::size_t KX_DECODER_PADDING = 64;

// Receives each decoded picture (NV12), on the thread that feeds the decoder.
using kx_decoder_picture_cb = void (*)(void* user, kx_picture* picture);

kx_decoder* kx_decoder_create();
void kx_decoder_destroy(kx_decoder* dec);
void kx_decoder_set_pixbuf_cb(kx_decoder* dec, kx_decoder_picture_cb cb, void* user);
// The largest picture a stream may declare (the panel): larger parameter sets are refused with one log
// line, the decoder stays closed and their access units are dropped without more lines.
void kx_decoder_set_limit(kx_decoder* dec, std::uint32_t max_width, std::uint32_t max_height);
// Opens the decoder for new parameter sets; the same message as the last accepted one changes nothing.
// A message that does not parse leaves the open decoder as it is. 0 or -1.
int kx_decoder_set_param_sets(kx_decoder* dec, const std::uint8_t* msg, std::size_t len);
// Decodes a copy of one access unit; its pictures reach the callback before this returns. 0 or -1 (dropped).
int kx_decoder_feed_frame(kx_decoder* dec, const std::uint8_t* data, std::size_t len);
// The same without a copy: `data` (from malloc, KX_DECODER_PADDING zero bytes after `len`) passes to the
// decoder, which frees it in every case.
int kx_decoder_feed_owned(kx_decoder* dec, std::uint8_t* data, std::size_t len);
// Closes the decoder (session end): the next access unit needs parameter sets first.
void kx_decoder_reset(kx_decoder* dec);
// Access units that failed to decode since the last parameter sets.
std::uint64_t kx_decoder_errors(const kx_decoder* dec);
int kx_decoder_supports_hevc_hwdecode(const kx_decoder* dec);
int kx_decoder_supports_hevc_softwaredecode();
