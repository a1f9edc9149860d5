#include "receiver/decode/tile_delta.h"

#include <lz4.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "receiver/decode/log_once.h"
#include "receiver/decode/parallel_for.h"
#include "receiver/log/log.h"
#include "receiver/wire/big_endian.h"

namespace {

using qv::pixel::PixelBuffer;
using qv::pixel::PixelBufferRef;

constexpr std::size_t kHeaderBytes = 10;
constexpr std::size_t kRecordHeaderBytes = 12;
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kCodingRaw = 0;
constexpr std::uint8_t kCodingLz4 = 1;
constexpr int kMinTileSize = 16;
// Below this many records one thread is faster than waking the helpers.
constexpr int kParallelRecords = 64;

struct rect {
  std::uint16_t x, y, w, h;
};

struct record {
  rect r;
  const std::uint8_t* data;
  std::uint32_t size;
};

struct slot {
  PixelBufferRef buffer;
  bool full_copy = true;
  std::vector<rect> dirty;
};

}  // namespace

struct kx_tile_delta {
  std::uint8_t* shadow = nullptr;  // width × height × 4, rows packed
  int width = 0;
  int height = 0;
  slot slots[KX_TILE_DELTA_SLOTS];
  int next_slot = 0;
  int handed_out = -1;
  PixelBufferRef extra;
  kx_parallel_for* par = nullptr;
  std::vector<record> records;
  bool fresh = true;        // the last picture handed out counts as all changed
  bool unreported = false;  // rectangles were patched by a frame that was then refused
  int max_width = KX_TILE_DELTA_MAX_SIDE;
  int max_height = KX_TILE_DELTA_MAX_SIDE;
  std::vector<std::uint8_t> taken_cells;
  kx_log_once logged;
};

namespace {

struct frame_header {
  std::uint16_t width, height;
  std::uint8_t tile_size, coding;
  std::uint16_t count;
};

const char* reason_text(int reason) {
  switch (reason) {
    case KX_TILE_DELTA_BAD_HEADER: return "bad header (version, tile size or coding)";
    case KX_TILE_DELTA_BAD_SIZE: return "picture size 0 or above 8192";
    case KX_TILE_DELTA_RECORD_SHORT: return "record runs past the end";
    case KX_TILE_DELTA_RECORD_OUTSIDE: return "rectangle empty or outside the picture";
    case KX_TILE_DELTA_RAW_SIZE: return "raw rectangle of the wrong size";
    case KX_TILE_DELTA_LZ4_SIZE: return "LZ4 block does not decode to its rectangle";
    case KX_TILE_DELTA_TOO_LARGE: return "picture larger than the panel";
    default: return "out of memory";
  }
}

int refuse(kx_tile_delta* tiles, int reason) {
  if (kx_log_once_first(&tiles->logged, -reason)) kx_log_error(KX_LOG_TILE, "frame dropped: %s", reason_text(reason));
  return reason;
}

int read_header(const kx_tile_delta* tiles, const std::uint8_t* frame, std::size_t len, frame_header* h) {
  if (len < kHeaderBytes || frame[0] != kVersion) return KX_TILE_DELTA_BAD_HEADER;
  *h = {kx_big_endian_read16(frame + 2), kx_big_endian_read16(frame + 4), frame[6], frame[7],
        kx_big_endian_read16(frame + 8)};
  if (h->tile_size < kMinTileSize || (h->coding != kCodingRaw && h->coding != kCodingLz4)) return KX_TILE_DELTA_BAD_HEADER;
  if (h->width == 0 || h->height == 0 || h->width > KX_TILE_DELTA_MAX_SIDE || h->height > KX_TILE_DELTA_MAX_SIDE) {
    return KX_TILE_DELTA_BAD_SIZE;
  }
  return h->width > tiles->max_width || h->height > tiles->max_height ? KX_TILE_DELTA_TOO_LARGE : 0;
}

int read_records(kx_tile_delta* tiles, const frame_header& h, const std::uint8_t* frame, std::size_t len) {
  tiles->records.clear();
  std::size_t at = kHeaderBytes;
  for (int i = 0; i < h.count; ++i) {
    if (len - at < kRecordHeaderBytes) return KX_TILE_DELTA_RECORD_SHORT;
    const std::uint8_t* p = frame + at;
    const record rec{{kx_big_endian_read16(p), kx_big_endian_read16(p + 2), kx_big_endian_read16(p + 4),
                      kx_big_endian_read16(p + 6)},
                     p + kRecordHeaderBytes, kx_big_endian_read32(p + 8)};
    at += kRecordHeaderBytes;
    if (rec.size > len - at) return KX_TILE_DELTA_RECORD_SHORT;
    at += rec.size;
    if (rec.r.w == 0 || rec.r.h == 0 || rec.r.x + rec.r.w > h.width || rec.r.y + rec.r.h > h.height) {
      return KX_TILE_DELTA_RECORD_OUTSIDE;
    }
    if (h.coding == kCodingRaw && rec.size != std::size_t{rec.r.w} * rec.r.h * 4) return KX_TILE_DELTA_RAW_SIZE;
    tiles->records.push_back(rec);
  }
  return 0;
}

void release_picture(kx_tile_delta* tiles) {
  std::free(tiles->shadow);
  tiles->shadow = nullptr;
  tiles->width = tiles->height = 0;
  for (slot& s : tiles->slots) s = slot{};
  tiles->next_slot = 0;
  tiles->handed_out = -1;
  tiles->extra.reset();
}

int allocate_picture(kx_tile_delta* tiles, int width, int height) {
  release_picture(tiles);
  tiles->shadow = static_cast<std::uint8_t*>(std::calloc(std::size_t(width) * height, 4));
  if (tiles->shadow == nullptr) return -1;
  try {
    for (slot& s : tiles->slots) {
      s.buffer = std::make_shared<PixelBuffer>(qv::pixel::PixelFormat::BGRA, width, height);
      s.dirty.reserve(KX_TILE_DELTA_MAX_DIRTY);
    }
  } catch (const std::bad_alloc&) {
    release_picture(tiles);
    return -1;
  }
  tiles->width = width;
  tiles->height = height;
  return 0;
}

// Rectangles on the frame's tile grid, each cell at most once, can be written in any order.
bool disjoint_grid(kx_tile_delta* tiles, int tile_size) {
  const int columns = (tiles->width + tile_size - 1) / tile_size;
  const int rows = (tiles->height + tile_size - 1) / tile_size;
  tiles->taken_cells.assign(std::size_t(columns) * rows, 0);
  for (const record& rec : tiles->records) {
    const rect& r = rec.r;
    if (r.x % tile_size != 0 || r.y % tile_size != 0 || r.w != std::min(tile_size, tiles->width - r.x) ||
        r.h != std::min(tile_size, tiles->height - r.y)) {
      return false;
    }
    std::uint8_t& cell = tiles->taken_cells[std::size_t(r.y / tile_size) * columns + r.x / tile_size];
    if (cell != 0) return false;
    cell = 1;
  }
  return true;
}

void copy_rows(std::uint8_t* to, std::size_t to_stride, const std::uint8_t* from, std::size_t from_stride,
               std::size_t row_bytes, int rows) {
  for (int y = 0; y < rows; ++y) std::memcpy(to + y * to_stride, from + y * from_stride, row_bytes);
}

struct patch_job {
  kx_tile_delta* tiles;
  bool lz4;
  std::vector<int>* failed;  // one entry per record, 1 when its block did not decode to the rectangle
};

// Writes one record into the shadow; a block that decodes to the wrong size leaves the shadow alone.
void patch(void* ctx, int index) {
  auto* job = static_cast<patch_job*>(ctx);
  kx_tile_delta* tiles = job->tiles;
  const record& rec = tiles->records[std::size_t(index)];
  const std::size_t row_bytes = std::size_t{rec.r.w} * 4;
  const std::size_t stride = std::size_t(tiles->width) * 4;
  std::uint8_t* at = tiles->shadow + rec.r.y * stride + rec.r.x * 4;
  const int bytes = static_cast<int>(row_bytes * rec.r.h);
  if (!job->lz4) {
    copy_rows(at, stride, rec.data, row_bytes, row_bytes, rec.r.h);
    return;
  }
  thread_local std::vector<std::uint8_t> scratch;
  if (scratch.size() < std::size_t(bytes)) scratch.resize(std::max<std::size_t>(bytes, scratch.size() * 2));
  const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(rec.data), reinterpret_cast<char*>(scratch.data()),
                                      static_cast<int>(std::min<std::uint32_t>(rec.size, INT32_MAX)), bytes);
  if (got != bytes) {
    (*job->failed)[std::size_t(index)] = 1;
    return;
  }
  copy_rows(at, stride, scratch.data(), row_bytes, row_bytes, rec.r.h);
}

void mark_dirty(kx_tile_delta* tiles, const rect& r) {
  for (slot& s : tiles->slots) {
    if (s.full_copy) continue;
    if (s.dirty.size() == KX_TILE_DELTA_MAX_DIRTY) {
      s.full_copy = true;
      s.dirty.clear();
    } else {
      s.dirty.push_back(r);
    }
  }
}

void copy_rect(const kx_tile_delta* tiles, const PixelBuffer& to, const rect& r) {
  const std::size_t stride = std::size_t(tiles->width) * 4;
  const qv::pixel::Plane& plane = to.plane(0);
  copy_rows(plane.data + r.y * plane.stride + r.x * 4, plane.stride, tiles->shadow + r.y * stride + r.x * 4, stride,
            std::size_t{r.w} * 4, r.h);
}

void sync_slot(const kx_tile_delta* tiles, slot* s) {
  if (s->full_copy) {
    copy_rect(tiles, *s->buffer, {0, 0, std::uint16_t(tiles->width), std::uint16_t(tiles->height)});
  } else {
    for (const rect& r : s->dirty) copy_rect(tiles, *s->buffer, r);
  }
  s->full_copy = false;
  s->dirty.clear();
}

// A slot nobody else holds, brought up to date; else a fresh buffer with the whole picture.
int hand_out(kx_tile_delta* tiles, PixelBufferRef* out) {
  for (int k = 0; k < KX_TILE_DELTA_SLOTS; ++k) {
    const int i = (tiles->next_slot + k) % KX_TILE_DELTA_SLOTS;
    slot& s = tiles->slots[i];
    if (i == tiles->handed_out || s.buffer.use_count() != 1) continue;
    sync_slot(tiles, &s);
    tiles->handed_out = i;
    tiles->next_slot = (i + 1) % KX_TILE_DELTA_SLOTS;
    *out = s.buffer;
    return 0;
  }
  try {
    auto extra = std::make_shared<PixelBuffer>(qv::pixel::PixelFormat::BGRA, tiles->width, tiles->height);
    copy_rect(tiles, *extra, {0, 0, std::uint16_t(tiles->width), std::uint16_t(tiles->height)});
    tiles->extra = extra;
    *out = std::move(extra);
  } catch (const std::bad_alloc&) {
    return KX_TILE_DELTA_NO_MEMORY;
  }
  return 0;
}

}  // namespace

kx_tile_delta* kx_tile_delta_create() {
  auto* tiles = new (std::nothrow) kx_tile_delta();
  if (tiles == nullptr) return nullptr;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  tiles->par = kx_parallel_for_create(std::max(cores, 1) - 1);
  if (tiles->par == nullptr) {
    delete tiles;
    return nullptr;
  }
  return tiles;
}

void kx_tile_delta_destroy(kx_tile_delta* tiles) {
  if (tiles == nullptr) return;
  release_picture(tiles);
  kx_parallel_for_destroy(tiles->par);
  delete tiles;
}

void kx_tile_delta_set_limit(kx_tile_delta* tiles, int max_width, int max_height) {
  tiles->max_width = max_width;
  tiles->max_height = max_height;
}

void kx_tile_delta_reset(kx_tile_delta* tiles) {
  release_picture(tiles);
  kx_log_once_clear(&tiles->logged);
}

int kx_tile_delta_apply(kx_tile_delta* tiles, const std::uint8_t* frame, std::size_t len, PixelBufferRef* out) {
  frame_header h{};
  int reason = read_header(tiles, frame, len, &h);
  if (reason == 0) reason = read_records(tiles, h, frame, len);
  if (reason != 0) return refuse(tiles, reason);
  const bool starts = tiles->shadow == nullptr || tiles->width != h.width || tiles->height != h.height;
  if (starts && allocate_picture(tiles, h.width, h.height) != 0) return refuse(tiles, KX_TILE_DELTA_NO_MEMORY);
  const int count = static_cast<int>(tiles->records.size());
  std::vector<int> failed(std::size_t(count), 0);
  patch_job job{tiles, h.coding == kCodingLz4, &failed};
  if (count >= kParallelRecords && disjoint_grid(tiles, h.tile_size)) {
    kx_parallel_for_run(tiles->par, count, patch, &job);
  } else {
    for (int i = 0; i < count; ++i) patch(&job, i);
  }
  bool any_failed = false;
  for (int i = 0; i < count; ++i) {
    if (failed[std::size_t(i)] == 0) mark_dirty(tiles, tiles->records[std::size_t(i)].r);
    any_failed = any_failed || failed[std::size_t(i)] != 0;
  }
  const bool carried = tiles->unreported;
  tiles->unreported = tiles->unreported || count > 0;
  if (any_failed) return refuse(tiles, KX_TILE_DELTA_LZ4_SIZE);
  reason = hand_out(tiles, out);
  if (reason != 0) return refuse(tiles, reason);
  // A refused frame's patched rectangles were never reported: this picture then counts as all changed.
  tiles->fresh = starts || carried;
  tiles->unreported = false;
  return 0;
}

bool kx_tile_delta_changed(const kx_tile_delta* tiles, std::vector<kx_picture_rect>* rects) {
  rects->clear();
  if (tiles->fresh) return false;
  for (const record& rec : tiles->records) rects->push_back({rec.r.x, rec.r.y, rec.r.w, rec.r.h});
  return true;
}
