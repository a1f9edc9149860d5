#include "tests/support/output_control_memory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::audio {
namespace {

TEST(MemoryOutputControl, EmptyNameMeansTheDefaultOutput) {
  MemoryOutputControl control;
  EXPECT_THROW(control.defaultOutputName(), OutputError);
  EXPECT_THROW(control.isMuted(""), OutputError);

  control.addOutput("speakers", false, 0.4f);
  control.addOutput("headphones", true, 0.9f);
  EXPECT_EQ(control.defaultOutputName(), "speakers");
  control.setMuted("", true);
  EXPECT_TRUE(control.isMuted("speakers"));
  EXPECT_FLOAT_EQ(control.volume(""), 0.4f);

  control.setDefaultOutput("headphones");
  EXPECT_EQ(control.defaultOutputName(), "headphones");
  EXPECT_FLOAT_EQ(control.volume(""), 0.9f);
  EXPECT_THROW(control.setDefaultOutput("hdmi"), OutputError);
  EXPECT_THROW(control.setMuted("hdmi", false), OutputError);
}

TEST(MemoryOutputControl, VolumeIsClampedIntoZeroToOne) {
  MemoryOutputControl control;
  control.addOutput("speakers");
  const std::pair<float, float> cases[] = {{0.25f, 0.25f}, {1.3f, 1.0f}, {-0.2f, 0.0f}, {INFINITY, 1.0f}};
  for (const auto& [written, stored] : cases) {
    control.setVolume("speakers", written);
    EXPECT_FLOAT_EQ(control.volume("speakers"), stored) << written;
  }
  EXPECT_THROW(control.setVolume("speakers", NAN), OutputError);
  EXPECT_FLOAT_EQ(control.volume("speakers"), 1.0f);
}

}  // namespace
}  // namespace qv::audio
