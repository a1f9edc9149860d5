// The playback ring, the microphone ring and the microphone's conversion to the link's PCM.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "receiver/audio/mic_convert.h"
#include "receiver/audio/mic_ring.h"
#include "receiver/audio/playback_ring.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes counting up from `first`, so that which bytes survived shows.
Bytes counting(std::size_t n, std::uint8_t first = 0) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), first);
  return b;
}

std::int16_t sample_at(const Bytes& pcm, std::size_t index) {
  return static_cast<std::int16_t>(pcm[index * 2] | (pcm[index * 2 + 1] << 8));
}

TEST(PlaybackRing, KeepsTheNewest150MsAndCutsToWholeFrames) {
  struct Case {
    std::vector<std::size_t> packets;
    std::size_t fill;
  };
  const Case cases[] = {
      {{40000}, 40000},          // one long packet into an empty ring stays whole
      {{20000, 20000}, 28800},   // the oldest bytes make room
      {{3, 2}, 0},               // under one frame: nothing
      {{4003}, 4000},            // cut to whole frames
      {{192004}, 0},             // longer than the ring: dropped
  };
  for (const Case& c : cases) {
    auto ring = std::make_unique<kx_playback_ring>();
    for (std::size_t len : c.packets) {
      const Bytes b = counting(len);
      kx_playback_ring_push(ring.get(), b.data(), b.size());
    }
    EXPECT_EQ(ring->fill, c.fill) << c.packets.size() << " packets, first " << c.packets[0];
  }
}

TEST(PlaybackRing, ReadsTheNewestBytesAcrossTheWrapThenSilence) {
  auto ring = std::make_unique<kx_playback_ring>();
  Bytes out(28800);
  // Move the indices near the end so the next packets wrap.
  for (int i = 0; i < 6; ++i) {
    const Bytes b = counting(28800);
    kx_playback_ring_push(ring.get(), b.data(), b.size());
    kx_playback_ring_read(ring.get(), out.data(), out.size());
  }
  const Bytes first = counting(20000, 1), second = counting(20000, 2);
  kx_playback_ring_push(ring.get(), first.data(), first.size());
  kx_playback_ring_push(ring.get(), second.data(), second.size());
  Bytes got(30000, 0xEE);
  kx_playback_ring_read(ring.get(), got.data(), got.size());
  EXPECT_TRUE(std::equal(first.end() - 8800, first.end(), got.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), got.begin() + 8800));
  EXPECT_TRUE(std::all_of(got.begin() + 28800, got.end(), [](std::uint8_t v) { return v == 0; }));
  EXPECT_EQ(ring->fill, 0u);
}

TEST(MicRing, DropsTheOldestAndDrainsWholeFrames) {
  auto ring = std::make_unique<kx_mic_ring>();
  const Bytes big = counting(70000);
  kx_mic_ring_push(ring.get(), big.data(), big.size());
  EXPECT_EQ(ring->fill, KX_MIC_RING_BYTES);
  Bytes out(KX_MIC_RING_BYTES);
  ASSERT_EQ(kx_mic_ring_drain(ring.get(), out.data(), out.size()), KX_MIC_RING_BYTES);
  EXPECT_TRUE(std::equal(big.end() - KX_MIC_RING_BYTES, big.end(), out.begin())) << "the last 65536 bytes";

  const Bytes a = counting(40000, 1), b = counting(30002, 2);  // b is cut to 30000
  kx_mic_ring_push(ring.get(), a.data(), a.size());
  kx_mic_ring_push(ring.get(), b.data(), b.size());
  EXPECT_EQ(ring->fill, KX_MIC_RING_BYTES);
  Bytes chunk(3841);
  ASSERT_EQ(kx_mic_ring_drain(ring.get(), chunk.data(), chunk.size()), 3840u) << "whole frames only";
  EXPECT_TRUE(std::equal(a.begin() + 4464, a.begin() + 4464 + 3840, chunk.begin())) << "the oldest 4464 bytes went";
}

TEST(MicConvert, ResamplesTo48kHzAndDoublesMono) {
  struct Case {
    double rate;
    unsigned channels;
    std::size_t frames;
    std::size_t out_frames;
  };
  const Case cases[] = {
      {44100, 2, 882, 960}, {48000.5, 2, 960, 960}, {16000, 1, 320, 960}, {96000, 4, 1920, 960},
      {0, 2, 960, 0},       {48000, 0, 960, 0},     {48000, 2, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<float> in(c.frames * c.channels);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::sin(static_cast<float>(i) * 0.01f);
    Bytes out;
    kx_mic_convert(in.data(), c.frames, c.channels, c.rate, out);
    EXPECT_EQ(out.size(), c.out_frames * 4) << c.rate << " Hz, " << c.channels << " channels";
    if (c.channels == 1) {
      for (std::size_t f = 0; f < c.out_frames; ++f) ASSERT_EQ(sample_at(out, 2 * f), sample_at(out, 2 * f + 1));
    }
  }
}

TEST(MicConvert, InterpolatesClampsAndRounds) {
  // Two stereo frames at 24 kHz become four: the midpoints lie halfway, the last frame repeats.
  const float in[] = {0.0f, 2.0f, 0.5f, -3.0f};
  Bytes out;
  kx_mic_convert(in, 2, 2, 24000, out);
  ASSERT_EQ(out.size(), 16u);
  const std::int16_t want[] = {0, 32767, 8192, -16384, 16384, -32767, 16384, -32767};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(sample_at(out, i), want[i]) << "sample " << i;
}

}  // namespace
