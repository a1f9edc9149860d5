#include "tile_delta_encoder.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>

#include "sender/link/wire/monitor_protocol.h"

namespace {

// Below this many tile rows, or this many tiles to look at, the stripes run on the calling thread:
// handing them out costs more than it saves.
constexpr int kParallelStripeThreshold = 8;
constexpr long kParallelTileThreshold = 64;

void putU16(std::uint8_t* out, int value) {
  out[0] = static_cast<std::uint8_t>(value >> 8);
  out[1] = static_cast<std::uint8_t>(value);
}

void appendU16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

int ceilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

}  // namespace

KZTileDeltaEncoder::KZTileDeltaEncoder(int threadCount) : pool_(threadCount) {}

std::span<const std::uint8_t> KZTileDeltaEncoder::EncodedDelta::payload() const {
  return std::span<const std::uint8_t>(frame).subspan(KXMonitorProtocol::kHeaderSize);
}

int KZTileDeltaEncoder::writeLZ4RawLiteralBlock(std::span<const std::uint8_t> source, int count,
                                                std::vector<std::uint8_t>& destination) {
  if (count <= 0 || static_cast<std::size_t>(count) > source.size()) return 0;
  const int extra = count < 15 ? 1 : (count - 15) / 255 + 2;
  if (destination.size() < static_cast<std::size_t>(count + extra)) {
    destination.assign(static_cast<std::size_t>(count + extra), 0);
  }
  std::size_t position = 0;
  if (count < 15) {
    destination[position++] = static_cast<std::uint8_t>(count << 4);
  } else {
    destination[position++] = 0xF0;
    int remaining = count - 15;
    for (; remaining >= 255; remaining -= 255) destination[position++] = 255;
    destination[position++] = static_cast<std::uint8_t>(remaining);
  }
  std::memcpy(destination.data() + position, source.data(), static_cast<std::size_t>(count));
  return static_cast<int>(position) + count;
}

void KZTileDeltaEncoder::markTouchedTiles(const std::vector<qv::capture::Rect>& rects, int width, int height,
                                          int tileColumns, int tileRows) {
  touched_.assign(static_cast<std::size_t>(tileColumns) * tileRows, 0);
  for (const auto& rect : rects) {
    const int left = std::max(rect.x, 0);
    const int top = std::max(rect.y, 0);
    const int right = std::min(static_cast<long>(rect.x) + rect.width, static_cast<long>(width));
    const int bottom = std::min(static_cast<long>(rect.y) + rect.height, static_cast<long>(height));
    if (left >= right || top >= bottom) continue;
    for (int row = top / kTileSize; row <= (bottom - 1) / kTileSize; ++row) {
      std::fill_n(touched_.begin() + static_cast<std::ptrdiff_t>(row) * tileColumns + left / kTileSize,
                  (right - 1) / kTileSize - left / kTileSize + 1, std::uint8_t{1});
    }
  }
}

std::optional<KZTileDeltaEncoder::EncodedDelta> KZTileDeltaEncoder::encodeBGRA(
    const std::uint8_t* base, int width, int height, std::size_t bytesPerRow, bool forceKeyframe,
    const std::optional<std::vector<qv::capture::Rect>>& changedRects) {
  if (base == nullptr || width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return std::nullopt;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  if (bytesPerRow < rowBytes) return std::nullopt;
  const std::size_t frameBytes = rowBytes * static_cast<std::size_t>(height);

  const bool keyFrame =
      forceKeyframe || width != prevWidth_ || height != prevHeight_ || prevFrame_.size() != frameBytes;
  if (prevFrame_.size() != frameBytes) prevFrame_.assign(frameBytes, 0);
  prevWidth_ = width;
  prevHeight_ = height;

  const int stripeCount = ceilDiv(height, kTileSize);
  const int tileColumns = ceilDiv(width, kTileSize);
  if (stripes_.size() < static_cast<std::size_t>(stripeCount)) stripes_.resize(static_cast<std::size_t>(stripeCount));
  const bool useRects = !keyFrame && changedRects.has_value();
  if (useRects) markTouchedTiles(*changedRects, width, height, tileColumns, stripeCount);

  const FrameView frame{base, width, height, bytesPerRow, keyFrame, tileColumns, useRects ? &touched_ : nullptr};
  auto body = [this, &frame](int stripe) { encodeStripe(frame, stripe); };
  const bool fewTiles =
      useRects && std::count(touched_.begin(), touched_.end(), std::uint8_t{1}) < kParallelTileThreshold;
  if (stripeCount < kParallelStripeThreshold || fewTiles) {
    for (int stripe = 0; stripe < stripeCount; ++stripe) body(stripe);
  } else {
    pool_.run(stripeCount, body);
  }

  int changedTiles = 0;
  std::size_t payloadSize = kHeaderSize;
  for (int s = 0; s < stripeCount; ++s) {
    changedTiles += stripes_[s].tileCount;
    payloadSize += stripes_[s].output.size();
  }
  if (payloadSize + 1 > KXMonitorProtocol::kMaxPacketLength) {
    // The receiver would miss these tiles: start over from a key frame.
    prevFrame_.clear();
    prevWidth_ = 0;
    prevHeight_ = 0;
    return std::nullopt;
  }

  EncodedDelta result;
  result.frame = *KXMonitorProtocol::makeFramedPacket(
      KXMonitorPacketType::tileDeltaFrame, static_cast<std::int64_t>(payloadSize), [&](std::span<std::uint8_t> payload) {
        std::uint8_t* out = payload.data();
        out[0] = kVersion;
        out[1] = keyFrame ? 1 : 0;
        putU16(out + 2, width);
        putU16(out + 4, height);
        out[6] = kTileSize;
        out[7] = kTileCodingLZ4;
        putU16(out + 8, changedTiles);
        std::size_t offset = kHeaderSize;
        for (int s = 0; s < stripeCount; ++s) {
          const auto& output = stripes_[s].output;
          if (!output.empty()) std::memcpy(out + offset, output.data(), output.size());
          offset += output.size();
        }
        return true;
      });
  result.changedTiles = changedTiles;
  result.totalTiles = stripeCount * tileColumns;
  return result;
}

void KZTileDeltaEncoder::markChangedTiles(const FrameView& frame, int stripeIndex, Stripe& stripe) {
  const int y0 = stripeIndex * kTileSize;
  const int rows = std::min(kTileSize, frame.height - y0);
  const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
  stripe.changed.assign(static_cast<std::size_t>(frame.tileColumns), frame.keyFrame ? 1 : 0);
  if (frame.keyFrame) return;

  // Tiles nothing touched count as compared and equal.
  std::vector<std::uint8_t>& settled = stripe.settled;
  settled.assign(static_cast<std::size_t>(frame.tileColumns), 0);
  int open = frame.tileColumns;
  if (frame.touched != nullptr) {
    const std::uint8_t* touched = frame.touched->data() + static_cast<std::size_t>(stripeIndex) * frame.tileColumns;
    for (int c = 0; c < frame.tileColumns; ++c) {
      if (touched[c] == 0) {
        settled[c] = 1;
        --open;
      }
    }
  }
  const bool wholeRows = open == frame.tileColumns;
  for (int r = 0; r < rows && open > 0; ++r) {
    const std::uint8_t* now = frame.base + static_cast<std::size_t>(y0 + r) * frame.bytesPerRow;
    const std::uint8_t* before = prevFrame_.data() + static_cast<std::size_t>(y0 + r) * rowBytes;
    // While no tile of the stripe has changed, one compare of the whole row clears every tile at once.
    if (wholeRows && open == frame.tileColumns && std::memcmp(now, before, rowBytes) == 0) continue;
    for (int c = 0; c < frame.tileColumns; ++c) {
      if (settled[c] != 0) continue;
      const std::size_t x0 = static_cast<std::size_t>(c) * kTileSize * 4;
      const std::size_t tileRowBytes = std::min<std::size_t>(kTileSize * 4, rowBytes - x0);
      if (std::memcmp(now + x0, before + x0, tileRowBytes) != 0) {
        stripe.changed[c] = 1;
        settled[c] = 1;
        --open;
      }
    }
  }
}

void KZTileDeltaEncoder::appendTile(const FrameView& frame, int y0, int rows, int column, Stripe& stripe) {
  const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 4;
  const int x0 = column * kTileSize;
  const int cols = std::min(kTileSize, frame.width - x0);
  const std::size_t tileRowBytes = static_cast<std::size_t>(cols) * 4;
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* source = frame.base + static_cast<std::size_t>(y0 + r) * frame.bytesPerRow + x0 * 4;
    std::memcpy(prevFrame_.data() + static_cast<std::size_t>(y0 + r) * rowBytes + x0 * 4, source, tileRowBytes);
    std::memcpy(stripe.tile.data() + r * tileRowBytes, source, tileRowBytes);
  }
  const int rawLength = rows * static_cast<int>(tileRowBytes);
  int length = LZ4_compress_default(reinterpret_cast<const char*>(stripe.tile.data()),
                                    reinterpret_cast<char*>(stripe.compressed.data()), rawLength,
                                    kCompressedScratchSize);
  if (length <= 0) length = writeLZ4RawLiteralBlock(stripe.tile, rawLength, stripe.compressed);
  if (length <= 0) return;
  stripe.tileCount += 1;
  appendU16(stripe.output, x0);
  appendU16(stripe.output, y0);
  appendU16(stripe.output, cols);
  appendU16(stripe.output, rows);
  appendU32(stripe.output, static_cast<std::uint32_t>(length));
  stripe.output.insert(stripe.output.end(), stripe.compressed.begin(), stripe.compressed.begin() + length);
}

void KZTileDeltaEncoder::encodeStripe(const FrameView& frame, int stripeIndex) {
  Stripe& stripe = stripes_[static_cast<std::size_t>(stripeIndex)];
  stripe.output.clear();
  stripe.tileCount = 0;
  markChangedTiles(frame, stripeIndex, stripe);
  if (std::find(stripe.changed.begin(), stripe.changed.end(), 1) == stripe.changed.end()) return;

  stripe.tile.resize(kTileScratchSize);
  stripe.compressed.resize(kCompressedScratchSize);
  const int y0 = stripeIndex * kTileSize;
  const int rows = std::min(kTileSize, frame.height - y0);
  for (int c = 0; c < frame.tileColumns; ++c) {
    if (stripe.changed[c] != 0) appendTile(frame, y0, rows, c, stripe);
  }
}
