// The job ring, the latest-frame slot and the worker thread that joins them.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "receiver/decode/decode_worker.h"
#include "receiver/decode/latest_slot.h"
#include "test_streams.h"
#include "tile_writer.h"

namespace {

TEST(JobRing, RefusesThe65thJobAndKeepsOrder) {
  kx_job_ring ring;
  for (int round = 0; round < 2; ++round) {  // the second round wraps around the ring
    for (int i = 0; i < KX_JOB_RING_SLOTS; ++i) {
      const std::uint8_t byte = static_cast<std::uint8_t>(i);
      kx_job job;
      ASSERT_EQ(kx_job_make(KX_JOB_FRAME, &byte, 1, &job), 0);
      ASSERT_EQ(kx_job_ring_push(&ring, &job), 0);
    }
    kx_job extra;
    ASSERT_EQ(kx_job_make(KX_JOB_FRAME, nullptr, 0, &extra), 0);
    EXPECT_EQ(kx_job_ring_push(&ring, &extra), -1);
    for (int i = 0; i < KX_JOB_RING_SLOTS / 2; ++i) {
      kx_job job;
      ASSERT_EQ(kx_job_ring_pop(&ring, &job), 0);
      EXPECT_EQ(job.payload[0], i);
      kx_job_free(&job);
    }
    kx_job_ring_clear(&ring);
  }
  kx_job none;
  EXPECT_EQ(kx_job_ring_pop(&ring, &none), -1);
}

kx_picture pictureOf(int width) {
  kx_picture picture;
  picture.buffer = std::make_shared<qv::pixel::PixelBuffer>(qv::pixel::PixelFormat::BGRA, width, 2);
  return picture;
}

kx_picture changedPicture(std::vector<kx_picture_rect> changed) {
  kx_picture picture = pictureOf(4);
  picture.whole = false;
  picture.changed = std::move(changed);
  return picture;
}

// A picture never shown hands what it changed on to the one that replaced it.
TEST(LatestSlot, ReplacementCarriesTheChangesOfTheReplaced) {
  struct step {
    bool first_whole, second_whole;
    std::size_t first_count;
    bool want_whole;
    std::size_t want_count;
  };
  const step steps[] = {{false, false, 1, false, 2},
                        {true, false, 1, true, 0},
                        {false, true, 1, true, 0},
                        {false, false, KX_PICTURE_MAX_CHANGED, true, 0}};
  for (const step& s : steps) {
    kx_latest_slot slot;
    kx_picture first = changedPicture(std::vector<kx_picture_rect>(s.first_count, {0, 0, 1, 1}));
    first.whole = s.first_whole;
    kx_picture second = changedPicture({{2, 0, 2, 2}});
    second.whole = s.second_whole;
    kx_latest_slot_put(&slot, &first);
    kx_latest_slot_put(&slot, &second);
    kx_picture taken;
    std::uint64_t decoded = 0, skipped = 0;
    ASSERT_EQ(kx_latest_slot_take(&slot, &taken, &decoded, &skipped), 0);
    EXPECT_EQ(taken.whole, s.want_whole) << s.first_count;
    EXPECT_EQ(taken.changed.size(), s.want_count) << s.first_count;
  }
}

TEST(LatestSlot, NewerFrameReplacesOneNotYetTaken) {
  kx_latest_slot slot;
  kx_picture first = pictureOf(2), second = pictureOf(4);
  std::weak_ptr<qv::pixel::PixelBuffer> firstBuffer = first.buffer;
  kx_latest_slot_put(&slot, &first);
  kx_latest_slot_put(&slot, &second);
  EXPECT_TRUE(firstBuffer.expired()) << "the replaced frame is released at once";
  kx_picture taken;
  std::uint64_t decoded = 0, skipped = 0;
  ASSERT_EQ(kx_latest_slot_take(&slot, &taken, &decoded, &skipped), 0);
  EXPECT_EQ(taken.buffer->width(), 4);
  EXPECT_EQ(decoded, 2u);
  EXPECT_EQ(skipped, 1u);
  EXPECT_EQ(kx_latest_slot_take(&slot, &taken, &decoded, &skipped), -1);
  EXPECT_EQ(decoded, 0u);

  kx_picture third = pictureOf(6);
  kx_latest_slot_put(&slot, &third);
  kx_latest_slot_clear(&slot);
  EXPECT_EQ(kx_latest_slot_take(&slot, &taken, &decoded, &skipped), -1);
  EXPECT_EQ(skipped, 0u) << "a frame dropped at session end is not a skip";
}

struct Worker {
  kx_decode_worker* worker = kx_decode_worker_create();
  ~Worker() { kx_decode_worker_destroy(worker); }
  int submit(int kind, const std::vector<std::uint8_t>& payload) {
    return kx_decode_worker_submit(worker, kind, payload.data(), payload.size());
  }
  // The next picture, waiting for the thread with a generous bound.
  kx_picture next() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    kx_picture picture;
    std::uint64_t decoded = 0, skipped = 0;
    while (kx_decode_worker_take_latest(worker, &picture, &decoded, &skipped) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    return picture;
  }
};

TEST(DecodeWorker, DecodesJobsInOrderAndForgetsTheSessionOnReset) {
  Worker w;
  ASSERT_NE(w.worker, nullptr);
  const auto source = qv::test::makeTestPicture(160, 96, 0);
  const auto stream = qv::test::encodeStream(1, {source, qv::test::makeTestPicture(160, 96, 1)});
  ASSERT_EQ(stream.accessUnits.size(), 2u);
  ASSERT_EQ(w.submit(KX_JOB_PARAM_SETS, stream.paramSets), 0);
  ASSERT_EQ(w.submit(KX_JOB_FRAME, stream.accessUnits[0]), 0);
  kx_picture video = w.next();
  ASSERT_TRUE(video.buffer);
  EXPECT_EQ(video.buffer->format(), qv::pixel::PixelFormat::NV12);
  EXPECT_EQ(video.buffer->width(), 160);

  const auto tiles = qv::test::makeBgraPicture(128, 64, 2);
  ASSERT_EQ(w.submit(KX_JOB_TILE_DELTA, qv::test::tileFrame(tiles, qv::test::allTiles(128, 64))), 0);
  kx_picture assembled = w.next();
  ASSERT_TRUE(assembled.buffer);
  EXPECT_EQ(assembled.buffer->format(), qv::pixel::PixelFormat::BGRA);

  kx_decode_worker_reset(w.worker);
  EXPECT_EQ(kx_decode_worker_pending(w.worker), 0);
  // Without new parameter sets the next access unit is dropped; the tile frame after it still shows.
  ASSERT_EQ(w.submit(KX_JOB_FRAME, stream.accessUnits[1]), 0);
  ASSERT_EQ(w.submit(KX_JOB_TILE_DELTA, qv::test::tileFrame(tiles, {{0, 0, 64, 64}})), 0);
  kx_picture after = w.next();
  ASSERT_TRUE(after.buffer);
  EXPECT_EQ(after.buffer->format(), qv::pixel::PixelFormat::BGRA) << "the access unit without parameter sets was dropped";

  EXPECT_EQ(w.submit(KX_JOB_RESET, {}), -1) << "resets go through kx_decode_worker_reset only";
}

}  // namespace
