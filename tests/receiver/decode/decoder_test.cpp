// The video decoder on streams made here with x264 and x265, and the parameter sets and access units it
// must refuse without losing the open decoder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receiver/decode/decoder.h"
#include "test_streams.h"

namespace {

using qv::test::EncodedStream;
using qv::test::YuvPicture;

constexpr int kWidth = 320;
constexpr int kHeight = 192;
constexpr int kFrames = 8;

struct Collected {
  std::vector<kx_picture> pictures;
};

void collect(void* user, kx_picture* picture) { static_cast<Collected*>(user)->pictures.push_back(*picture); }

struct Decoder {
  kx_decoder* dec = kx_decoder_create();
  Collected out;
  Decoder() { kx_decoder_set_pixbuf_cb(dec, collect, &out); }
  ~Decoder() { kx_decoder_destroy(dec); }
  int params(const std::vector<std::uint8_t>& m) { return kx_decoder_set_param_sets(dec, m.data(), m.size()); }
  int feed(const std::vector<std::uint8_t>& au) { return kx_decoder_feed_frame(dec, au.data(), au.size()); }
};

std::vector<YuvPicture> sourcePictures(int count = kFrames) {
  std::vector<YuvPicture> pictures;
  for (int i = 0; i < count; ++i) pictures.push_back(qv::test::makeTestPicture(kWidth, kHeight, i));
  return pictures;
}

void expectClose(const kx_picture& got, const YuvPicture& source) {
  ASSERT_TRUE(got.buffer);
  ASSERT_EQ(got.buffer->format(), qv::pixel::PixelFormat::NV12);
  ASSERT_EQ(got.buffer->width(), source.width);
  ASSERT_EQ(got.buffer->height(), source.height);
  const auto& y = got.buffer->plane(0);
  EXPECT_GE(qv::test::psnr(y.data, y.stride, source.y.data(), std::size_t(source.width), source.width, source.height),
            35.0);
  // Cb sits at the even bytes of the interleaved plane.
  const auto& uv = got.buffer->plane(1);
  std::vector<std::uint8_t> cb(source.u.size());
  for (int row = 0; row < source.height / 2; ++row) {
    for (int x = 0; x < source.width / 2; ++x)
      cb[std::size_t(row) * (source.width / 2) + x] = uv.data[row * uv.stride + 2 * x];
  }
  EXPECT_GE(qv::test::psnr(cb.data(), std::size_t(source.width / 2), source.u.data(), std::size_t(source.width / 2),
                           source.width / 2, source.height / 2),
            35.0);
}

class DecodeStream : public ::testing::TestWithParam<int> {};

TEST_P(DecodeStream, DecodesToTheSourcePicture) {
  const auto source = sourcePictures();
  const EncodedStream stream = qv::test::encodeStream(GetParam(), source);
  ASSERT_EQ(stream.accessUnits.size(), source.size());
  Decoder d;
  ASSERT_EQ(d.params(stream.paramSets), 0);
  for (const auto& au : stream.accessUnits) EXPECT_EQ(d.feed(au), 0);
  ASSERT_EQ(d.out.pictures.size(), source.size());
  for (std::size_t i = 0; i < source.size(); ++i) expectClose(d.out.pictures[i], source[i]);
  EXPECT_EQ(kx_decoder_errors(d.dec), 0u);
}

// Reopening would lose the reference pictures, and the P-frames after the repeat would not decode.
TEST_P(DecodeStream, IdenticalParameterSetsKeepTheDecoder) {
  const auto source = sourcePictures();
  const EncodedStream stream = qv::test::encodeStream(GetParam(), source);
  ASSERT_EQ(stream.accessUnits.size(), source.size());
  Decoder d;
  ASSERT_EQ(d.params(stream.paramSets), 0);
  for (std::size_t i = 0; i < stream.accessUnits.size(); ++i) {
    if (i == 3) {
      ASSERT_EQ(d.params(stream.paramSets), 0);
    }
    EXPECT_EQ(d.feed(stream.accessUnits[i]), 0);
  }
  ASSERT_EQ(d.out.pictures.size(), source.size());
  expectClose(d.out.pictures.back(), source.back());
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecodeStream, ::testing::Values(1, 2),
                         [](const auto& info) { return std::string(info.param == 1 ? "H264" : "HEVC"); });

std::vector<std::uint8_t> withSets(std::uint8_t codec, const std::vector<std::vector<std::uint8_t>>& sets) {
  std::vector<std::uint8_t> msg{codec, static_cast<std::uint8_t>(sets.size())};
  for (const auto& s : sets) {
    for (int shift = 24; shift >= 0; shift -= 8) msg.push_back(static_cast<std::uint8_t>(s.size() >> shift));
    msg.insert(msg.end(), s.begin(), s.end());
  }
  return msg;
}

struct BadParamSets {
  const char* name;
  std::vector<std::uint8_t> message;
};

// Each refused message leaves the open decoder in place: the next P-frame still decodes.
TEST(DecodeParamSets, RefusedMessagesKeepTheOpenDecoder) {
  const auto source = sourcePictures(12);
  const EncodedStream stream = qv::test::encodeStream(1, source);
  ASSERT_EQ(stream.accessUnits.size(), source.size());
  const std::vector<std::uint8_t> sps{0x67, 0x42, 0x00, 0x1e}, pps{0x68, 0xce, 0x38, 0x80};
  std::vector<std::uint8_t> count33 = withSets(1, std::vector<std::vector<std::uint8_t>>(33, pps));
  std::vector<std::uint8_t> overrun = withSets(1, {sps, pps});
  overrun.pop_back();
  const BadParamSets rows[] = {
      {"one byte", {1}},
      {"unknown codec marker", withSets(3, {sps, pps})},
      {"count 0", {1, 0}},
      {"count 33", count33},
      {"zero-length set", withSets(1, {sps, {}})},
      {"last set runs past the end", overrun},
      {"no PPS", withSets(1, {sps})},
      {"HEVC without VPS", withSets(2, {{0x42, 0x01, 0x01}, {0x44, 0x01, 0xc0}})},
      {"not a parameter set", withSets(1, {sps, {0x65, 0x88}})},
  };
  Decoder d;
  ASSERT_EQ(d.params(stream.paramSets), 0);
  ASSERT_EQ(d.feed(stream.accessUnits[0]), 0);
  std::size_t next = 1;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(d.params(row.message), -1);
    ASSERT_LT(next, stream.accessUnits.size());
    EXPECT_EQ(d.feed(stream.accessUnits[next++]), 0);
  }
  EXPECT_EQ(d.out.pictures.size(), next);
}

TEST(DecodeAccessUnits, RefusedWithoutDecoderOrWithBadLengths) {
  const auto source = sourcePictures();
  const EncodedStream stream = qv::test::encodeStream(1, source);
  ASSERT_GE(stream.accessUnits.size(), 3u);
  Decoder d;
  EXPECT_EQ(d.feed(stream.accessUnits[0]), -1) << "access unit before any parameter sets";

  ASSERT_EQ(d.params(stream.paramSets), 0);
  std::vector<std::uint8_t> lastPastEnd = stream.accessUnits[0];
  lastPastEnd.pop_back();  // the last length prefix now runs one byte past the end
  const std::vector<std::vector<std::uint8_t>> bad = {lastPastEnd, {0, 0, 0, 0, 0x65}, {0, 0, 0, 1}, {}};
  for (const auto& au : bad) EXPECT_EQ(d.feed(au), -1);
  EXPECT_TRUE(d.out.pictures.empty());

  ASSERT_EQ(d.feed(stream.accessUnits[0]), 0);
  kx_decoder_reset(d.dec);
  EXPECT_EQ(d.feed(stream.accessUnits[1]), -1) << "after a reset the decoder needs parameter sets again";
  EXPECT_EQ(d.out.pictures.size(), 1u);
}

}  // namespace
