#pragma once
// Lossless tile-delta coding of BGRA frames (packet 0x24): the frame is compared with the previous one in
// 64 × 64 tiles, and every tile that changed goes out as one LZ4 block.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/capture/frame_source.h"
#include "sender/link/wire/byte_buffer.h"
#include "sender/pipeline/stripe_worker_pool.h"

class KZTileDeltaEncoder {
 public:
  struct EncodedDelta {
    KXBytes frame;  // the whole 0x24 frame, written once: its header, then the payload
    int changedTiles = 0;
    int totalTiles = 0;

    // The payload: the 10-byte header and the tile records.
    std::span<const std::uint8_t> payload() const;
  };

  static constexpr int kTileSize = 64;
  static constexpr int kMaxSide = 8192;
  static constexpr std::uint8_t kVersion = 1;
  static constexpr std::uint8_t kTileCodingLZ4 = 1;
  static constexpr std::size_t kHeaderSize = 10;
  static constexpr std::size_t kRecordHeaderSize = 12;
  static constexpr int kTileScratchSize = kTileSize * kTileSize * 4;
  static constexpr int kCompressedScratchSize = 16704;

  // Stripes of one frame run on `threadCount` threads, the caller's included.
  explicit KZTileDeltaEncoder(int threadCount);

  // Codes the frame at `base` against the previous one. `changedRects`, when given, are the rectangles
  // that changed since the previous frame given here; tiles outside all of them are not compared. None
  // when the size or pitch is refused, or when the payload would not fit one frame (then the next frame
  // is a key frame).
  std::optional<EncodedDelta> encodeBGRA(const std::uint8_t* base, int width, int height, std::size_t bytesPerRow,
                                         bool forceKeyframe,
                                         const std::optional<std::vector<qv::capture::Rect>>& changedRects = {});

  // One LZ4 block holding the first `count` bytes of `source` as literals only; its length, or 0 when
  // `count` is not within 1…source size. `destination` grows when it is too small.
  static int writeLZ4RawLiteralBlock(std::span<const std::uint8_t> source, int count,
                                     std::vector<std::uint8_t>& destination);

  int previousWidth() const { return prevWidth_; }
  int previousHeight() const { return prevHeight_; }

 private:
  struct Stripe {
    std::vector<std::uint8_t> output;
    int tileCount = 0;
    std::vector<std::uint8_t> tile;
    std::vector<std::uint8_t> compressed;
    std::vector<std::uint8_t> changed;  // per tile column
    std::vector<std::uint8_t> settled;  // per tile column: no more rows to compare
  };
  struct FrameView {
    const std::uint8_t* base;
    int width;
    int height;
    std::size_t bytesPerRow;
    bool keyFrame;
    int tileColumns;
    const std::vector<std::uint8_t>* touched;  // per tile, row-major; null: every tile may have changed
  };

  void encodeStripe(const FrameView& frame, int stripeIndex);
  void markChangedTiles(const FrameView& frame, int stripeIndex, Stripe& stripe);
  void appendTile(const FrameView& frame, int y0, int rows, int column, Stripe& stripe);
  void markTouchedTiles(const std::vector<qv::capture::Rect>& rects, int width, int height, int tileColumns,
                        int tileRows);

  KZStripeWorkerPool pool_;
  std::vector<std::uint8_t> prevFrame_;
  int prevWidth_ = 0;
  int prevHeight_ = 0;
  std::vector<Stripe> stripes_;
  std::vector<std::uint8_t> touched_;
};
