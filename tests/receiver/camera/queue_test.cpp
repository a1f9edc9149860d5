// The camera relay's targets and its outgoing queue.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "receiver/camera/camera.h"
#include "receiver/camera/camera_queue.h"
#include "receiver/camera/camera_target.h"

namespace {

TEST(CameraTargets, ClampsWidthAndRateAndPicksThePreset) {
  struct Case {
    long long width, fps;
    int target_width, target_fps, preset_width, preset_height;
  };
  const Case cases[] = {
      {100, 60, 320, 30, 640, 480},     {0, 0, 1280, 30, 1280, 720},     {-5, -1, 1280, 30, 1280, 720},
      {999, 16, 999, 16, 640, 480},     {1000, 15, 1000, 15, 1280, 720}, {4000, 1, 1920, 15, 1280, 720},
      {1920, 29, 1920, 29, 1280, 720},  {1LL << 40, 1LL << 40, 1920, 30, 1280, 720},
  };
  for (const Case& c : cases) {
    const int width = kx_camera_target_width(c.width);
    EXPECT_EQ(width, c.target_width) << c.width;
    EXPECT_EQ(kx_camera_target_fps(c.fps), c.target_fps) << c.fps;
    const kx_camera_preset preset = kx_camera_target_preset(width);
    EXPECT_EQ(preset.width, c.preset_width) << c.width;
    EXPECT_EQ(preset.height, c.preset_height) << c.width;
  }
}

class CameraQueue : public ::testing::Test {
 protected:
  int push(std::uint8_t type, std::uint8_t tag, bool key) {
    return kx_camera_queue_push(queue.get(), type, &tag, 1, key);
  }
  // (type, tag) of every waiting packet, oldest first.
  std::vector<std::pair<int, int>> drain() {
    std::vector<std::pair<int, int>> out;
    kx_camera_packet p;
    while (kx_camera_queue_pop(queue.get(), &p)) out.emplace_back(p.type, p.bytes.at(0));
    return out;
  }
  void fill_with_frames() {
    for (std::uint8_t i = 0; i < KX_CAMERA_QUEUE_SLOTS; ++i) ASSERT_EQ(push(0x27, i, false), 1);
  }
  std::unique_ptr<kx_camera_queue> queue = std::make_unique<kx_camera_queue>();
};

TEST_F(CameraQueue, FullQueueDropsPlainFramesAndMakesRoomForKeyPackets) {
  fill_with_frames();
  EXPECT_EQ(push(0x27, 9, false), 0) << "dropped: the caller asks for a key frame";
  EXPECT_EQ(drain().size(), KX_CAMERA_QUEUE_SLOTS);

  fill_with_frames();
  EXPECT_EQ(push(0x26, 7, true), 1);
  EXPECT_EQ(drain(), (std::vector<std::pair<int, int>>{{0x26, 7}}));

  fill_with_frames();
  EXPECT_EQ(push(0x27, 8, true), 1);
  EXPECT_EQ(drain(), (std::vector<std::pair<int, int>>{{0x27, 8}}));
}

TEST_F(CameraQueue, KeyFrameFillingTheQueueKeepsItsParameterSets) {
  for (std::uint8_t i = 0; i < KX_CAMERA_QUEUE_SLOTS - 1; ++i) push(0x27, i, false);
  push(0x26, 7, true);  // the sixth packet
  push(0x27, 8, true);
  EXPECT_EQ(drain(), (std::vector<std::pair<int, int>>{{0x26, 7}, {0x27, 8}}));
}

TEST(CameraPackets, ParameterSetsLayout) {
  const std::vector<std::uint8_t> sps{0x67, 0x64, 0x00}, pps{0x68, 0xEE};
  EXPECT_EQ(kx_camera_parameter_sets_packet(sps, pps),
            (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 3, 0x67, 0x64, 0x00, 0, 0, 0, 2, 0x68, 0xEE}));
}

}  // namespace
