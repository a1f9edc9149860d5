#pragma once
// Turns a decoder's software frame into an NV12 picture: NV12 frames are wrapped without a copy, 4:2:0
// planar ones are interleaved with libyuv, anything else goes through swscale. Converted frames land in
// a small pool so that steady streaming allocates nothing.

#include "receiver/decode/picture.h"

struct AVFrame;
struct kx_nv12_out;

kx_nv12_out* kx_nv12_out_create();
void kx_nv12_out_destroy(kx_nv12_out* out);
// Gives back the pool and the scaler (session end); pictures still held keep their own buffers.
void kx_nv12_out_release(kx_nv12_out* out);
// Takes ownership of `frame` in every case. 0 with the picture, -1 when the frame could not be
// converted (a size below 2 × 2, or memory ran out).
int kx_nv12_out_take(kx_nv12_out* out, AVFrame* frame, kx_picture* picture);
