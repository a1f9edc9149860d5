#include "platform/codec/nal_units.h"

#include <gtest/gtest.h>

namespace qv::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> toVectors(const std::vector<std::span<const std::uint8_t>>& units) {
  std::vector<Bytes> out;
  for (const auto& unit : units) out.emplace_back(unit.begin(), unit.end());
  return out;
}

TEST(NalUnitsTest, SplitsAnnexBWithShortAndLongStartCodesAndTrailingZeros) {
  const Bytes stream{0, 0, 0, 1, 0x67, 0xAA, 0, 0, 1, 0x68, 0xBB, 0, 0, 0, 0, 1, 0x65, 0x01, 0x02, 0};
  EXPECT_EQ(toVectors(splitAnnexB(stream)), (std::vector<Bytes>{{0x67, 0xAA}, {0x68, 0xBB}, {0x65, 0x01, 0x02}}));
  EXPECT_TRUE(splitAnnexB(Bytes{0x65, 0x01}).empty());
}

TEST(NalUnitsTest, AccessUnitLosesItsParameterSetsAndGainsLengths) {
  const Bytes h264{0, 0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x68, 0xBB, 0, 0, 0, 1, 0x06, 0x05, 0, 0, 0, 1, 0x65, 0x88};
  const LinkAccessUnit unit = toLinkAccessUnit(VideoCodec::h264, h264);
  EXPECT_EQ(unit.lengthPrefixed, (Bytes{0, 0, 0, 2, 0x06, 0x05, 0, 0, 0, 2, 0x65, 0x88}));
  EXPECT_EQ(unit.parameterSets, (std::vector<Bytes>{{0x67, 0xAA}, {0x68, 0xBB}}));

  // HEVC types: PPS (34) before VPS (32) and SPS (33) in the stream still come out VPS, SPS, PPS.
  const Bytes hevc{0, 0, 1, 0x44, 0x01, 0, 0, 1, 0x40, 0x01, 0, 0, 1, 0x42, 0x01, 0, 0, 1, 0x26, 0x01, 0xAF};
  const LinkAccessUnit hevcUnit = toLinkAccessUnit(VideoCodec::hevc, hevc);
  EXPECT_EQ(hevcUnit.lengthPrefixed, (Bytes{0, 0, 0, 3, 0x26, 0x01, 0xAF}));
  EXPECT_EQ(hevcUnit.parameterSets, (std::vector<Bytes>{{0x40, 0x01}, {0x42, 0x01}, {0x44, 0x01}}));
}

TEST(NalUnitsTest, ReadsParameterSetsFromEveryExtradataForm) {
  const Bytes annexB{0, 0, 0, 1, 0x67, 0x4D, 0, 0, 0, 1, 0x68, 0xEE, 0, 0, 1, 0x06, 0x05};
  EXPECT_EQ(parameterSetsFromExtradata(VideoCodec::h264, annexB), (std::vector<Bytes>{{0x67, 0x4D}, {0x68, 0xEE}}));

  const Bytes avcC{1, 0x4D, 0, 0x1F, 0xFF, 0xE1, 0, 2, 0x67, 0x4D, 1, 0, 2, 0x68, 0xEE};
  EXPECT_EQ(parameterSetsFromExtradata(VideoCodec::h264, avcC), (std::vector<Bytes>{{0x67, 0x4D}, {0x68, 0xEE}}));

  Bytes hvcC(22, 0);
  hvcC[0] = 1;
  const Bytes arrays{3, 0x20, 0, 1, 0, 2, 0x40, 0x01, 0x21, 0, 1, 0, 2, 0x42, 0x01, 0x22, 0, 1, 0, 2, 0x44, 0x01};
  hvcC.insert(hvcC.end(), arrays.begin(), arrays.end());
  EXPECT_EQ(parameterSetsFromExtradata(VideoCodec::hevc, hvcC),
            (std::vector<Bytes>{{0x40, 0x01}, {0x42, 0x01}, {0x44, 0x01}}));
}

TEST(NalUnitsTest, RefusesTruncatedRecords) {
  const std::vector<std::pair<VideoCodec, Bytes>> cases{
      {VideoCodec::h264, {1, 0x4D, 0, 0x1F}},                          // header cut
      {VideoCodec::h264, {1, 0x4D, 0, 0x1F, 0xFF, 0xE1, 0, 9, 0x67}},  // SPS longer than the record
      {VideoCodec::h264, {1, 0x4D, 0, 0x1F, 0xFF, 0xE1, 0, 1, 0x67}},  // PPS count missing
      {VideoCodec::hevc, Bytes(22, 1)},                                // array count missing
  };
  for (const auto& [codec, record] : cases) {
    EXPECT_FALSE(parameterSetsFromExtradata(codec, record).has_value()) << record.size();
  }
}

}  // namespace
}  // namespace qv::codec
