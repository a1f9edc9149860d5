// Cutting the received byte stream into frames.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receiver/link/framing.h"
#include "sender_peer.h"

namespace {

using qvtest::Bytes;
using qvtest::make_frame;

struct Seen {
  std::vector<qvtest::Frame> frames;
  std::vector<std::uint8_t> byte_after;  // the byte after each payload during the callback
  std::size_t stop_after = 0;            // yield once this many frames were seen (0: never)
};

void collect(std::uint8_t type, std::uint8_t* payload, std::size_t len, void* user, kx_parser*) {
  auto* seen = static_cast<Seen*>(user);
  seen->frames.push_back({type, Bytes(payload, payload + len)});
  seen->byte_after.push_back(payload[len]);
}

bool stop_when_counted(void* arg) {
  auto* seen = static_cast<Seen*>(arg);
  return seen->stop_after != 0 && seen->frames.size() >= seen->stop_after;
}

class Framing : public ::testing::Test {
 protected:
  void SetUp() override { kx_framing_init(&parser, collect, &seen); }
  void TearDown() override { kx_framing_free(&parser); }
  int feed(const Bytes& bytes) {
    return kx_framing_feed_until(&parser, bytes.data(), bytes.size(), stop_when_counted, &seen);
  }
  Seen seen;
  kx_parser parser;
};

TEST_F(Framing, SplitFrameIsHandedOverOnceWhole) {
  const Bytes frame = make_frame(0x30, std::string(1000, 'x'));
  for (std::size_t i = 0; i < frame.size(); i += 7) {
    const Bytes piece(frame.begin() + i, frame.begin() + std::min(frame.size(), i + 7));
    ASSERT_EQ(feed(piece), 0);
    if (i + 7 < frame.size()) {
      EXPECT_TRUE(seen.frames.empty());
    }
  }
  ASSERT_EQ(seen.frames.size(), 1u);
  EXPECT_EQ(seen.frames[0].type, 0x30);
  EXPECT_EQ(seen.frames[0].payload, Bytes(1000, 'x'));
  EXPECT_EQ(parser.len, 0u);
}

TEST_F(Framing, MergedFramesArriveInOrderNulTerminatedAndUnchanged) {
  Bytes stream = make_frame(0x10, std::string("{\"a\":1}"));
  const Bytes second = make_frame(0x12, std::string("ack"));
  const Bytes third = make_frame(0x30, Bytes{});
  stream.insert(stream.end(), second.begin(), second.end());
  stream.insert(stream.end(), third.begin(), third.end());
  stream.push_back(0x00);  // the start of a fourth frame
  ASSERT_EQ(feed(stream), 0);
  ASSERT_EQ(seen.frames.size(), 3u);
  EXPECT_EQ(seen.frames[0].type, 0x10);
  EXPECT_EQ(seen.frames[1].type, 0x12);
  EXPECT_EQ(seen.frames[2].type, 0x30);
  EXPECT_TRUE(seen.frames[2].payload.empty());
  for (const std::uint8_t b : seen.byte_after) EXPECT_EQ(b, 0);
  // The byte after the first payload was the next frame's length; it is restored afterwards.
  ASSERT_EQ(parser.len, 1u);
  EXPECT_EQ(parser.buf[0], 0x00);
}

TEST_F(Framing, YieldKeepsTheRestForTheNextFeed) {
  Bytes stream;
  for (int i = 0; i < 3; ++i) {
    const Bytes f = make_frame(static_cast<std::uint8_t>(0x30 + i), std::string("p"));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  seen.stop_after = 1;
  EXPECT_EQ(feed(stream), 1);
  EXPECT_EQ(seen.frames.size(), 1u);
  seen.stop_after = 0;
  EXPECT_EQ(kx_framing_feed_until(&parser, nullptr, 0, stop_when_counted, &seen), 0);
  ASSERT_EQ(seen.frames.size(), 3u);
  EXPECT_EQ(seen.frames[2].type, 0x32);
}

struct LengthCase {
  std::uint32_t limit;
  std::uint32_t probe_allowance;
  std::uint8_t type;
  std::uint32_t frame_len;  // L
  bool accepted;
};

class FrameLimits : public Framing, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(FrameLimits, LengthIsCheckedAgainstTheLimit) {
  const LengthCase c = GetParam();
  kx_framing_set_max_pkt_len(&parser, c.limit);
  kx_framing_set_probe_allowance(&parser, c.probe_allowance);
  const Bytes header = {static_cast<std::uint8_t>(c.frame_len >> 24), static_cast<std::uint8_t>(c.frame_len >> 16),
                        static_cast<std::uint8_t>(c.frame_len >> 8), static_cast<std::uint8_t>(c.frame_len), c.type};
  EXPECT_EQ(feed(header), c.accepted ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLimits,
    ::testing::Values(LengthCase{4096, 0, 0x02, 4096, true}, LengthCase{4096, 0, 0x02, 4097, false},
                      LengthCase{4096, 0, 0x02, 0, false}, LengthCase{0, 0, 0x21, 0, false},
                      LengthCase{0, 0, 0x21, 67108864, true}, LengthCase{0, 0, 0x21, 67108865, false},
                      LengthCase{4096, 262144, 0x40, 262145, true}, LengthCase{4096, 262144, 0x40, 262146, false},
                      LengthCase{4096, 262144, 0x10, 4097, false}, LengthCase{4096, 0, 0x40, 4097, false}),
    [](const ::testing::TestParamInfo<LengthCase>& info) {
      const LengthCase& c = info.param;
      return "limit" + std::to_string(c.limit) + "_type" + std::to_string(c.type) + "_L" + std::to_string(c.frame_len) +
             (c.accepted ? "_accepted" : "_refused");
    });

}  // namespace
