// gtest first: X11 defines None as a macro.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/xvfb_server.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "receiver/profile/profile.h"

namespace {

TEST(ScreenProbe, HeadlessDriverGivesTheFixedFiveKPanel) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  kx_profile_screen s;
  ASSERT_EQ(kx_profile_screen_probe(0, &s), 0);
  SDL_Quit();
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_STREQ(s.name, "Receiver Display");
  EXPECT_EQ(s.panel_width, 5120u);
  EXPECT_EQ(s.panel_height, 2880u);
  EXPECT_EQ(s.logical_width, 2560u);
  EXPECT_EQ(s.logical_height, 1440u);
  EXPECT_EQ(s.backing_width, 5120u);
  EXPECT_EQ(s.backing_height, 2880u);
  EXPECT_TRUE(s.has_2x_mode);
}

TEST(ScreenProbe, NothingWithoutVideo) {
  kx_profile_screen s;
  EXPECT_EQ(kx_profile_screen_probe(0, &s), -1);
}

// An Xvfb of its own with a 5120 x 2880 screen; DISPLAY points at it while the fixture lives.
class RandrProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server_ = qv::test::XvfbServer::start({5120, 2880, 24, {}}, &error);
    ASSERT_TRUE(server_) << error;
    display_ = server_->display();
    displayVariable_ = std::make_unique<qv::test::ScopedDisplayVariable>(display_);
  }
  void TearDown() override {
    displayVariable_.reset();
    server_.reset();
  }
  // Sets the desktop's Xft.dpi the way a desktop session does, through the root window's resources.
  void set_dpi(int dpi) {
    Display* d = XOpenDisplay(display_.c_str());
    ASSERT_NE(d, nullptr);
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.c_str()), static_cast<int>(resources.size()));
    XCloseDisplay(d);
  }
  std::unique_ptr<qv::test::XvfbServer> server_;
  std::unique_ptr<qv::test::ScopedDisplayVariable> displayVariable_;
  std::string display_;
};

TEST_F(RandrProbe, ReadsPanelModeAndDesktopScale) {
  kx_profile_screen s;
  ASSERT_EQ(kx_profile_randr_probe(0, 0, &s), 0);
  EXPECT_STREQ(s.name, "Receiver Display");  // Xvfb has no EDID
  EXPECT_EQ(s.panel_width, 5120u);
  EXPECT_EQ(s.panel_height, 2880u);
  EXPECT_EQ(s.backing_width, 5120u);
  EXPECT_EQ(s.logical_width, 5120u);
  EXPECT_FALSE(s.built_in);

  set_dpi(192);
  ASSERT_EQ(kx_profile_randr_probe(0, 0, &s), 0);
  EXPECT_EQ(s.logical_width, 2560u);
  EXPECT_EQ(s.logical_height, 1440u);
  EXPECT_EQ(s.backing_width, 5120u);
  EXPECT_EQ(s.backing_height, 2880u);

  EXPECT_EQ(kx_profile_randr_probe(1, 1, &s), -1);  // no CRTC starts there
}

}  // namespace
