#include "sender/link/wire/cursor_input_packets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sender/link/wire/monitor_protocol.h"
#include "tests/sender/link/support/byte_helpers.h"

namespace {

namespace P = KXMonitorProtocol;

std::vector<std::uint8_t> jsonFrame(std::uint8_t type, const std::string& json) {
  return frameBytes(static_cast<std::uint32_t>(json.size() + 1), type, json);
}

TEST(MakeCursorPacketTest, VisiblePointerWithNegativeX) {
  const KXBytes frame = P::makeCursorPacket({-4, 0, 2560, 1440, true, 0, false});
  const std::string json = R"({"x":-4,"y":0,"width":2560,"height":1440,"visible":true,"type":0,"large":false})";
  EXPECT_EQ(vectorOf(frame), jsonFrame(0x32, json));
  EXPECT_EQ(P::readBE32(frame, 0), 80u);
}

TEST(MakeCursorPacketTest, HiddenPointer) {
  EXPECT_EQ(vectorOf(P::makeCursorPacket({0, 0, 5120, 2880, false, 0, false})),
            jsonFrame(0x32, R"({"x":0,"y":0,"width":5120,"height":2880,"visible":false,"type":0,"large":false})"));
}

TEST(MakeCursorPacketTest, ExtremeValues) {
  const auto min = std::numeric_limits<std::int64_t>::min(), max = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(vectorOf(P::makeCursorPacket({min, max, 1, 10, true, -1, true})),
            jsonFrame(0x32, R"({"x":-9223372036854775808,"y":9223372036854775807,"width":1,"height":10,)"
                            R"("visible":true,"type":-1,"large":true})"));
}

struct InputCase {
  KXMonitorInputEvent event;
  std::string json;
};

class MakeInputEventPacketTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(MakeInputEventPacketTest, WritesPresentMembersInFixedOrder) {
  EXPECT_EQ(vectorOf(P::makeInputEventPacket(GetParam().event)), jsonFrame(0x33, GetParam().json));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MakeInputEventPacketTest,
    ::testing::Values(
        InputCase{{.kind = "leftUp"}, R"({"kind":"leftUp"})"},
        InputCase{{.kind = "keyDown", .keyCode = 36}, R"({"kind":"keyDown","keyCode":36})"},
        InputCase{{.kind = "move", .dx = -3, .dy = 12}, R"({"kind":"move","dx":-3,"dy":12})"},
        InputCase{{.kind = "scroll", .scrollY = -120}, R"({"kind":"scroll","scrollY":-120})"},
        InputCase{{.kind = "all", .dx = 1, .dy = -2, .scrollX = 0, .scrollY = std::numeric_limits<std::int64_t>::min(),
                   .keyCode = 65535},
                  R"({"kind":"all","dx":1,"dy":-2,"scrollX":0,"scrollY":-9223372036854775808,"keyCode":65535})"}));

TEST(MakeInputEventPacketTest, ReadsBackAsTheSameEvent) {
  const KXMonitorInputEvent event{.kind = "scroll", .scrollX = 7, .scrollY = -8};
  const KXBytes frame = P::makeInputEventPacket(event);
  EXPECT_EQ(decodeMonitorRecord<KXMonitorInputEvent>(std::span(frame).subspan(5)), event);
}

// Cursor image

struct ImageCase {
  const char* name;
  double width, height, hotX, hotY;
  std::optional<std::array<std::uint32_t, 4>> header;  // width, height, hot x, hot y in hundredths
};

class MakeCursorImagePacketTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(MakeCursorImagePacketTest, ConvertsToHundredthsOrRefuses) {
  const std::string png = "\x89PNG-bytes";
  const ImageCase& c = GetParam();
  const auto frame = P::makeCursorImagePacket(0xA1B2C3D4, c.width, c.height, c.hotX, c.hotY, bytesOf(png));
  ASSERT_EQ(frame.has_value(), c.header.has_value());
  if (!frame) return;
  const auto& h = *c.header;
  std::vector<std::uint8_t> expected = frameBytes(static_cast<std::uint32_t>(25 + png.size()), 0x39);
  for (std::uint32_t value : {0xA1B2C3D4u, h[0], h[1], h[2], h[3], static_cast<std::uint32_t>(png.size())}) {
    for (int shift = 24; shift >= 0; shift -= 8) expected.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  expected.insert(expected.end(), png.begin(), png.end());
  EXPECT_EQ(vectorOf(*frame), expected);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
using Header = std::array<std::uint32_t, 4>;

INSTANTIATE_TEST_SUITE_P(
    Table, MakeCursorImagePacketTest,
    ::testing::Values(ImageCase{"typical", 17, 23.5, 4, 4.25, Header{1700, 2350, 400, 425}},
                      ImageCase{"widthHalfPoint", 0.5, 20, 0, 0, std::nullopt},
                      ImageCase{"heightHalfPoint", 20, 0.5, 0, 0, std::nullopt},
                      ImageCase{"justAboveHalf", 0.51, 0.51, 0, 0, Header{51, 51, 0, 0}},
                      ImageCase{"clampedSize", 300, 256.004, 300, 1e9, Header{25600, 25600, 25600, 25600}},
                      ImageCase{"negativeHotSpot", 20, 20, -2.0, -0.001, Header{2000, 2000, 0, 0}},
                      ImageCase{"halvesAwayFromZero", 20, 20, 0.125, 0.005, Header{2000, 2000, 13, 1}},
                      ImageCase{"nanWidth", kNaN, 20, 0, 0, std::nullopt},
                      ImageCase{"infiniteHeight", 20, kInfinity, 0, 0, std::nullopt},
                      ImageCase{"nanHotSpot", 20, 20, kNaN, 0, std::nullopt},
                      ImageCase{"infiniteHotSpot", 20, 20, 0, -kInfinity, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeCursorImagePacketTest, PngSizeLimits) {
  EXPECT_FALSE(P::makeCursorImagePacket(1, 20, 20, 0, 0, {}));
  const std::vector<std::uint8_t> largest(262144, 0x5A);
  const auto frame = P::makeCursorImagePacket(1, 20, 20, 0, 0, largest);
  ASSERT_TRUE(frame);
  EXPECT_EQ(P::readBE32(*frame, 0), 25u + 262144u);
  EXPECT_EQ(P::readBE32(*frame, 5 + 20), 262144u);
  EXPECT_TRUE(std::equal(largest.begin(), largest.end(), frame->begin() + 29, frame->end()));
  const std::vector<std::uint8_t> tooLarge(262145, 0x5A);
  EXPECT_FALSE(P::makeCursorImagePacket(1, 20, 20, 0, 0, tooLarge));
}

}  // namespace
