#pragma once
// Tile-delta assembly (0x24): the changed rectangles of a BGRA picture, raw or as LZ4 raw blocks, patched
// into a shadow copy of the picture, which four rotating buffers follow with only the rectangles that
// changed since each was last handed out. Runs on the decode worker's thread.

#include <cstddef>
#include <cstdint>

#include <vector>

#include "platform/pixelbuffer/pixel_buffer.h"
#include "receiver/decode/picture.h"

inline constexpr int KX_TILE_DELTA_MAX_SIDE = 8192;
inline constexpr int KX_TILE_DELTA_SLOTS = 4;
inline constexpr int KX_TILE_DELTA_MAX_DIRTY = 512;  // more rectangles between two uses: one full copy

enum {
  KX_TILE_DELTA_BAD_HEADER = -1,
  KX_TILE_DELTA_BAD_SIZE = -2,
  KX_TILE_DELTA_RECORD_SHORT = -3,
  KX_TILE_DELTA_RECORD_OUTSIDE = -4,
  KX_TILE_DELTA_RAW_SIZE = -5,
  KX_TILE_DELTA_LZ4_SIZE = -6,
  KX_TILE_DELTA_NO_MEMORY = -7,
  KX_TILE_DELTA_TOO_LARGE = -8,  // larger than the limit
};

struct kx_tile_delta;

kx_tile_delta* kx_tile_delta_create();
void kx_tile_delta_destroy(kx_tile_delta* tiles);
// The largest picture a frame may declare (the panel); larger frames are refused before any allocation.
void kx_tile_delta_set_limit(kx_tile_delta* tiles, int max_width, int max_height);
// Drops the picture and its buffers (session end); the next frame starts over a black picture.
void kx_tile_delta_reset(kx_tile_delta* tiles);
// Applies one frame. 0 with the whole picture in `*out` (the caller's reference keeps the buffer from
// being written again), or a negative KX_TILE_DELTA_* reason, logged once per kind and session. A frame
// is checked as a whole before any rectangle is written.
int kx_tile_delta_apply(kx_tile_delta* tiles, const std::uint8_t* frame, std::size_t len,
                        qv::pixel::PixelBufferRef* out);
// What the last applied frame changed: false when it started a new picture (all of it changed), else
// true with its rectangles in `rects`.
bool kx_tile_delta_changed(const kx_tile_delta* tiles, std::vector<kx_picture_rect>* rects);
