// gtest first: X11 defines None as a macro.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "receiver/profile/profile.h"

namespace {

TEST(ScreenProbe, HeadlessDriverGivesTheFixedFiveKPanel) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  kx_profile_screen s;
  ASSERT_EQ(kx_profile_probe_screen(0, &s), 0);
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
  EXPECT_EQ(kx_profile_probe_screen(0, &s), -1);
}

// An Xvfb of its own with a 5120 x 2880 screen; DISPLAY points at it while the fixture lives.
class RandrProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "5120x2880x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    const ssize_t n = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    ASSERT_GT(n, 0) << "Xvfb did not start";
    display_ = ":" + std::string(number, std::strcspn(number, "\n"));
    setenv("DISPLAY", display_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DISPLAY");
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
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
  pid_t pid_ = -1;
  std::string display_;
};

TEST_F(RandrProbe, ReadsPanelModeAndDesktopScale) {
  kx_profile_screen s;
  ASSERT_EQ(kx_profile_probe_randr(0, 0, &s), 0);
  EXPECT_STREQ(s.name, "Receiver Display");  // Xvfb has no EDID
  EXPECT_EQ(s.panel_width, 5120u);
  EXPECT_EQ(s.panel_height, 2880u);
  EXPECT_EQ(s.backing_width, 5120u);
  EXPECT_EQ(s.logical_width, 5120u);
  EXPECT_FALSE(s.built_in);

  set_dpi(192);
  ASSERT_EQ(kx_profile_probe_randr(0, 0, &s), 0);
  EXPECT_EQ(s.logical_width, 2560u);
  EXPECT_EQ(s.logical_height, 1440u);
  EXPECT_EQ(s.backing_width, 5120u);
  EXPECT_EQ(s.backing_height, 2880u);

  EXPECT_EQ(kx_profile_probe_randr(1, 1, &s), -1);  // no CRTC starts there
}

}  // namespace
