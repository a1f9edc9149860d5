// The session's video path at the dispatch level, headless: bad media from the link is dropped while the
// session stays up, good frames reach the screen state, the profile offers what decoding provides, and
// a new session starts with a reset decoder.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "receiver/texts/i18n.h"
#include "receiver_harness.h"
#include "test_streams.h"
#include "tile_writer.h"

namespace {

using qvtest::Bytes;
using qvtest::ReceiverHarness;
using qvtest::SenderPeer;

Bytes be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// A 0x22 payload: format, width, height, strides, then `plane_bytes` bytes of planes.
Bytes raw_nv12(std::uint8_t format, std::uint32_t w, std::uint32_t h, std::uint32_t y_stride, std::uint32_t c_stride,
               std::size_t plane_bytes) {
  Bytes p{format};
  for (std::uint32_t v : {w, h, y_stride, c_stride}) {
    const Bytes b = be32(v);
    p.insert(p.end(), b.begin(), b.end());
  }
  p.resize(p.size() + plane_bytes, 0x80);
  return p;
}

class VideoPath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kx_sec_store_trust_peer(&r.ctx().sec.store, sender.public_key()), 0);
    ASSERT_TRUE(r.handshake(sender, false));
    profile = r.next_app_frame(sender);
    ASSERT_TRUE(profile && profile->type == 0x11);
  }

  void send(std::uint8_t type, const Bytes& payload) { r.send(sender.seal(type, payload)); }

  // The connection still answers: a heartbeat comes back unchanged.
  bool session_alive() {
    const std::string beat = "{\"seq\":7}";
    r.send(sender.seal(0x30, beat));
    const auto echo = r.next_app_frame(sender);
    return echo && echo->type == 0x30 && std::string(echo->payload.begin(), echo->payload.end()) == beat &&
           r.ctx().link.client_fd >= 0;
  }

  ReceiverHarness r;
  SenderPeer sender;
  std::optional<qvtest::Frame> profile;
};

TEST_F(VideoPath, ProfileOffersSoftwareHevcAndRawNv12) {
  const auto json = nlohmann::json::parse(profile->payload);
  EXPECT_EQ(json.at("supportsHEVCSoftwareDecode"), true);
  EXPECT_EQ(json.at("supportsRawNV12"), true);
  EXPECT_TRUE(json.at("supportsHEVCDecode").is_boolean());
}

TEST_F(VideoPath, BadMediaIsDroppedAndTheSessionStaysUp) {
  const std::vector<std::uint8_t> tile(64 * 64 * 4, 0xAB);
  auto over_edge = qv::test::tileHeader(128, 64, 1);
  qv::test::appendRecord(over_edge, {65, 0, 64, 64}, qv::test::lz4Block(tile));
  auto short_block = qv::test::tileHeader(128, 64, 1);
  qv::test::appendRecord(short_block, {0, 0, 64, 64},
                         qv::test::lz4Block(std::vector<std::uint8_t>(64 * 64 * 4 - 1, 0xAB)));
  const Bytes access_unit = {0, 0, 0, 5, 0x65, 1, 2, 3, 4};
  struct Bad {
    const char* name;
    std::uint8_t type;
    Bytes payload;
  };
  const Bad rows[] = {
      {"access unit before parameter sets", 0x21, access_unit},
      {"parameter sets of an unknown codec", 0x20, {9, 1, 0, 0, 0, 1, 0x67}},
      {"parameter sets that do not parse", 0x20, {1, 2, 0, 0, 0, 3, 0x67, 0x42, 0x00}},
      {"parameter sets with a zero-length set", 0x20, {1, 1, 0, 0, 0, 0}},
      {"tile record over the edge", 0x24, over_edge},
      {"short LZ4 block", 0x24, short_block},
      {"tile frame of width 0", 0x24, qv::test::tileHeader(0, 64, 0)},
      {"tile frame of height 8193", 0x24, qv::test::tileHeader(64, 8193, 0)},
      {"raw frame of width 0", 0x22, raw_nv12(1, 0, 2, 2, 2, 6)},
      {"raw frame of width 8194", 0x22, raw_nv12(1, 8194, 2, 8194, 8194, 8194 * 3)},
      {"raw frame of width 1", 0x22, raw_nv12(1, 1, 2, 4, 4, 12)},
      {"raw frame with short planes", 0x22, raw_nv12(1, 4, 2, 4, 4, 11)},
      {"raw frame header cut short", 0x22, Bytes{1, 0, 0}},
      {"cursor image with a PNG past the end", 0x39, Bytes(24, 0xFF)},
      {"cursor state that is not JSON", 0x32, Bytes{'{', 'x'}},
  };
  for (const Bad& row : rows) {
    SCOPED_TRACE(row.name);
    send(row.type, row.payload);
    ASSERT_TRUE(session_alive());
  }
  EXPECT_FALSE(r.ctx().session.picture_shown);
  // Jobs run in order: once a good frame shows, every bad one before it was dropped without a picture.
  const auto picture = qv::test::makeBgraPicture(128, 64, 5);
  send(0x24, qv::test::tileFrame(picture, qv::test::allTiles(128, 64)));
  ASSERT_TRUE(r.pump_until([&] { return r.ctx().session.picture_shown; }));
  EXPECT_EQ(r.ctx().frame_rate.decoded, 1u);
}

TEST_F(VideoPath, TileAndRawFramesReachTheScreenState) {
  const auto picture = qv::test::makeBgraPicture(128, 64, 5);
  send(0x24, qv::test::tileFrame(picture, qv::test::allTiles(128, 64)));
  ASSERT_TRUE(r.pump_until([&] { return r.ctx().session.picture_shown; }));
  EXPECT_EQ(r.ctx().frame_rate.presented, 1u);
  EXPECT_EQ(std::string(r.ctx().texts.status_text), kx_i18n_get("receiver.status.stream_active"));

  r.ctx().session.picture_shown = false;
  send(0x22, raw_nv12(2, 16, 8, 16, 16, 16 * 8 + 16 * 4));
  ASSERT_TRUE(r.pump_until([&] { return r.ctx().session.picture_shown; }));
  EXPECT_EQ(r.ctx().frame_rate.presented, 2u);
  EXPECT_NE(std::string(r.ctx().texts.mode_text).find("16 × 8"), std::string::npos) << r.ctx().texts.mode_text;
}

// The decoder is reset when a session ends: a new session's access unit needs parameter sets again.
TEST_F(VideoPath, NextSessionStartsWithAResetDecoder) {
  const auto stream = qv::test::encodeStream(1, {qv::test::makeTestPicture(64, 48, 0)});
  ASSERT_FALSE(stream.accessUnits.empty());
  send(0x20, stream.paramSets);
  send(0x21, stream.accessUnits[0]);
  ASSERT_TRUE(r.pump_until([&] { return r.ctx().session.picture_shown; }));

  SenderPeer next;
  ASSERT_EQ(kx_sec_store_trust_peer(&r.ctx().sec.store, next.public_key()), 0);
  ASSERT_TRUE(r.handshake(next, false));
  ASSERT_TRUE(r.next_app_frame(next));
  const std::uint64_t decoded_before = r.ctx().frame_rate.decoded;
  r.send(next.seal(0x21, stream.accessUnits[0]));
  r.send(next.seal(0x20, stream.paramSets));
  r.send(next.seal(0x21, stream.accessUnits[0]));
  ASSERT_TRUE(r.pump_until([&] { return r.ctx().session.picture_shown; }));
  EXPECT_EQ(r.ctx().frame_rate.decoded - decoded_before, 1u);
}

}  // namespace
