// The gamma backend on a private Xvfb: the ramps carry brightness and Night Shift's white point, and the
// ramps found at start come back at restore.

#include <gtest/gtest.h>
// After gtest: Xlib's None macro would rename gtest's type.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

#include "receiver/brightness/brightness.h"
#include "receiver/brightness/brightness_context.h"
#include "tests/support/xvfb_server.h"

namespace {

// The top entry of each channel of the first active CRTC's ramp; -1 without one.
struct RampTop {
  int red = -1, green = -1, blue = -1;
};

RampTop ramp_top(Display* dpy) {
  RampTop top;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
  for (int i = 0; res && i < res->ncrtc; ++i) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(dpy, res, res->crtcs[i]);
    const bool active = info && info->mode != None && info->noutput > 0;
    if (info) XRRFreeCrtcInfo(info);
    if (!active) continue;
    XRRCrtcGamma* g = XRRGetCrtcGamma(dpy, res->crtcs[i]);
    if (g && g->size > 1) top = {g->red[g->size - 1], g->green[g->size - 1], g->blue[g->size - 1]};
    if (g) XRRFreeGamma(g);
    break;
  }
  if (res) XRRFreeScreenResources(res);
  return top;
}

TEST(GammaRandr, RampsCarryBrightnessAndNightShiftAndComeBack) {
  std::string error;
  auto xvfb = qv::test::XvfbServer::start({}, &error);
  ASSERT_TRUE(xvfb) << error;
  qv::test::ScopedDisplayVariable display(xvfb->display());
  Display* dpy = XOpenDisplay(xvfb->display().c_str());
  ASSERT_TRUE(dpy);
  const RampTop before = ramp_top(dpy);
  if (before.red < 0) GTEST_SKIP() << "this X server has no gamma ramps";

  auto ctx = std::make_unique<kx_brightness_context>();
  ctx->sysfs_root = "/nonexistent";
  kx_gamma_randr_use(ctx.get());
  ASSERT_EQ(kx_brightness_night_shift_supported(ctx.get()), 1);
  ASSERT_EQ(kx_brightness_set(ctx.get(), 0.5), 0);
  RampTop now = ramp_top(dpy);
  EXPECT_NEAR(now.red, 32768, 2);
  EXPECT_NEAR(now.blue, 32768, 2);
  ASSERT_EQ(kx_brightness_night_shift_set(ctx.get(), true), 0);
  now = ramp_top(dpy);
  EXPECT_NEAR(now.red, 32768, 2);
  EXPECT_NEAR(now.blue, 65535 * 0.5 * KX_NIGHT_SHIFT_GAIN[2], 2);

  kx_brightness_restore_gamma(ctx.get());
  now = ramp_top(dpy);
  EXPECT_EQ(now.red, before.red);
  EXPECT_EQ(now.blue, before.blue);
  XCloseDisplay(dpy);
}

}  // namespace
