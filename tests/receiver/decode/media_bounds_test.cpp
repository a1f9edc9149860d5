// Pictures larger than the panel: parameter sets are read before a decoder opens and refused, tile frames
// are refused before anything is allocated, and the worker goes on to show a later valid stream.

#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "receiver/decode/decode_worker.h"
#include "receiver/decode/param_sets.h"
#include "receiver/decode/sps_size.h"
#include "test_streams.h"
#include "tile_writer.h"

namespace {

class bit_writer {
 public:
  void bits(std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
  }
  void ue(std::uint32_t v) {
    const std::uint32_t code = v + 1;
    int len = 0;
    while ((code >> len) > 1) ++len;
    bits(0, len);
    bits(code, len + 1);
  }
  std::vector<std::uint8_t> finish() {
    bit(1);  // stop bit
    while (count_ % 8 != 0) bit(0);
    return bytes_;
  }

 private:
  void bit(std::uint32_t b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<std::uint8_t>(b << (7 - count_ % 8));
    ++count_;
  }
  std::vector<std::uint8_t> bytes_;
  int count_ = 0;
};

// A baseline H.264 SPS (NAL header included) for a picture of the given size in macroblocks.
std::vector<std::uint8_t> h264_sps(std::uint32_t mbs_wide, std::uint32_t mbs_high) {
  bit_writer w;
  w.bits(66, 8);  // baseline
  w.bits(0, 8);
  w.bits(40, 8);
  w.ue(0);  // sps id
  w.ue(0);  // log2_max_frame_num_minus4
  w.ue(2);  // poc type 2
  w.ue(1);  // max_num_ref_frames
  w.bits(0, 1);
  w.ue(mbs_wide - 1);
  w.ue(mbs_high - 1);
  w.bits(1, 1);  // frame_mbs_only
  w.bits(1, 1);  // direct_8x8_inference
  w.bits(0, 2);  // no cropping, no VUI
  std::vector<std::uint8_t> nal{0x67};
  const std::vector<std::uint8_t> body = w.finish();
  nal.insert(nal.end(), body.begin(), body.end());
  return nal;
}

// The parameter-set message with this SPS and the given stream's PPS.
std::vector<std::uint8_t> with_sps(const std::vector<std::uint8_t>& sps, const std::vector<std::uint8_t>& from) {
  kx_param_sets sets;
  EXPECT_EQ(kx_param_sets_parse(from.data(), from.size(), &sets), 0);
  std::vector<std::uint8_t> msg{1, 2};
  auto put = [&](const std::uint8_t* p, std::uint32_t n) {
    for (int shift = 24; shift >= 0; shift -= 8) msg.push_back(static_cast<std::uint8_t>(n >> shift));
    msg.insert(msg.end(), p, p + n);
  };
  put(sps.data(), static_cast<std::uint32_t>(sps.size()));
  for (int i = 0; i < sets.count; ++i) {
    if ((sets.set[i][0] & 0x1f) == 8) put(sets.set[i], sets.size[i]);
  }
  return msg;
}

TEST(SpsSize, ReadsTheCodedSizeOfBothCodecs) {
  const auto source = qv::test::makeTestPicture(160, 96, 0);
  struct row {
    const char* name;
    std::uint8_t codec;
    std::vector<std::uint8_t> sps;
    int result;
    std::uint32_t width, height;
  };
  std::vector<row> rows;
  for (const std::uint8_t codec : {std::uint8_t{1}, std::uint8_t{2}}) {
    const auto stream = qv::test::encodeStream(codec, {source});
    kx_param_sets sets;
    ASSERT_EQ(kx_param_sets_parse(stream.paramSets.data(), stream.paramSets.size(), &sets), 0);
    const int sps = kx_param_sets_sps_index(&sets);
    const std::vector<std::uint8_t> nal(sets.set[sps], sets.set[sps] + sets.size[sps]);
    rows.push_back({codec == 1 ? "x264" : "x265", codec, nal, 0, 160, 96});
    rows.push_back({codec == 1 ? "x264 cut" : "x265 cut", codec, {nal.begin(), nal.begin() + 6}, -1, 0, 0});
  }
  rows.push_back({"16000 x 16000", 1, h264_sps(1000, 1000), 0, 16000, 16000});
  for (const row& r : rows) {
    std::uint32_t width = 0, height = 0;
    EXPECT_EQ(kx_sps_size(r.codec, r.sps.data(), r.sps.size(), &width, &height), r.result) << r.name;
    if (r.result != 0) continue;
    EXPECT_EQ(width, r.width) << r.name;
    EXPECT_EQ(height, r.height) << r.name;
  }
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// What a trusted sender can send a receiver whose panel is 1920 × 1080: the worker stays, each kind of
// input gives one log line, memory stays low, and a valid stream after them is decoded.
void expensive_media_then_a_valid_stream() {
  kx_decode_worker* worker = kx_decode_worker_create();
  if (worker == nullptr) std::exit(2);
  kx_decode_worker_set_limit(worker, 1920, 1080);
  const auto source = qv::test::makeTestPicture(160, 96, 0);
  const auto stream = qv::test::encodeStream(1, {source});
  const auto huge = with_sps(h264_sps(1000, 1000), stream.paramSets);
  kx_decode_worker_submit(worker, KX_JOB_PARAM_SETS, huge.data(), huge.size());
  std::vector<std::uint8_t> garbage(4096);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);
  garbage[0] = garbage[1] = 0;
  garbage[2] = 0x0f;
  garbage[3] = 0xfc;  // one NAL unit over the rest of the frame
  for (int i = 0; i < 3; ++i) kx_decode_worker_submit(worker, KX_JOB_FRAME, garbage.data(), garbage.size());
  const auto tiles = qv::test::makeBgraPicture(64, 64, 1);
  for (int i = 0; i < 5; ++i) {
    std::vector<std::uint8_t> frame = qv::test::tileHeader(8192, 8192, 1);
    const auto record = qv::test::tileFrame(tiles, {{0, 0, 64, 64}});
    frame.insert(frame.end(), record.begin() + 10, record.end());
    kx_decode_worker_submit(worker, KX_JOB_TILE_DELTA, frame.data(), frame.size());
  }
  kx_decode_worker_submit(worker, KX_JOB_PARAM_SETS, stream.paramSets.data(), stream.paramSets.size());
  kx_decode_worker_submit(worker, KX_JOB_FRAME, stream.accessUnits[0].data(), stream.accessUnits[0].size());
  kx_picture picture;
  std::uint64_t decoded = 0, skipped = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (kx_decode_worker_take_latest(worker, &picture, &decoded, &skipped) != 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool shown = picture.buffer && picture.buffer->width() == 160;
  const long peak = peak_rss_kb();
  std::fprintf(stderr, "peak %ld KiB\n", peak);
  kx_decode_worker_destroy(worker);
  std::exit(shown && peak < 200 * 1024 ? 0 : 1);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(MediaBounds, ExpensiveMediaIsRefusedCheaplyAndALaterStreamShown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: its peak memory is this test's alone
  EXPECT_EXIT(expensive_media_then_a_valid_stream(), ::testing::ExitedWithCode(0),
              ::testing::Truly([](const std::string& err) {
                return count(err, "stream refused") == 1 && count(err, "larger than the panel") == 2 &&
                       count(err, "access unit") == 0;
              }));
}

}  // namespace
