// The gamma ramps of the active outputs through RandR on the X display, with the ramps found before the
// first change kept for restore.

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "receiver/brightness/brightness_context.h"

namespace {

struct saved_ramp {
  RRCrtc crtc;
  XRRCrtcGamma* ramp;
};

struct randr_gamma {
  Display* display = nullptr;
  bool opened = false;
  std::vector<saved_ramp> saved;
};

randr_gamma& gamma_state() {
  static randr_gamma g;
  return g;
}

Display* display() {
  randr_gamma& g = gamma_state();
  if (!g.opened) {
    g.opened = true;
    g.display = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0;
    if (g.display && !XRRQueryExtension(g.display, &event_base, &error_base)) {
      XCloseDisplay(g.display);
      g.display = nullptr;
    }
  }
  return g.display;
}

// Calls `each` for every CRTC that shows a mode on an output and has a ramp.
template <class Each>
int for_each_active_crtc(Each each) {
  Display* dpy = display();
  if (!dpy) return 0;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
  if (!res) return 0;
  int count = 0;
  for (int i = 0; i < res->ncrtc; ++i) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(dpy, res, res->crtcs[i]);
    const bool active = info && info->mode != None && info->noutput > 0;
    if (info) XRRFreeCrtcInfo(info);
    const int size = active ? XRRGetCrtcGammaSize(dpy, res->crtcs[i]) : 0;
    if (size > 1 && each(dpy, res->crtcs[i], size)) ++count;
  }
  XRRFreeScreenResources(res);
  return count;
}

int outputs(void*) {
  return for_each_active_crtc([](Display*, RRCrtc, int) { return true; });
}

int apply(void*, const double gain[3]) {
  randr_gamma& g = gamma_state();
  const int set = for_each_active_crtc([&](Display* dpy, RRCrtc crtc, int size) {
    const bool known = std::any_of(g.saved.begin(), g.saved.end(), [&](const saved_ramp& s) { return s.crtc == crtc; });
    if (!known) {
      XRRCrtcGamma* original = XRRGetCrtcGamma(dpy, crtc);
      if (original) g.saved.push_back({crtc, original});
    }
    XRRCrtcGamma* ramp = XRRAllocGamma(size);
    if (!ramp) return false;
    unsigned short* channels[3] = {ramp->red, ramp->green, ramp->blue};
    for (int i = 0; i < size; ++i) {
      const double v = 65535.0 * i / (size - 1);
      for (int c = 0; c < 3; ++c)
        channels[c][i] = static_cast<unsigned short>(std::lround(std::clamp(v * gain[c], 0.0, 65535.0)));
    }
    XRRSetCrtcGamma(dpy, crtc, ramp);
    XRRFreeGamma(ramp);
    return true;
  });
  if (g.display) XSync(g.display, False);
  return set > 0 ? 0 : -1;
}

void restore(void*) {
  randr_gamma& g = gamma_state();
  if (!g.display) return;
  for (const saved_ramp& s : g.saved) {
    XRRSetCrtcGamma(g.display, s.crtc, s.ramp);
    XRRFreeGamma(s.ramp);
  }
  g.saved.clear();
  XSync(g.display, False);
}

}  // namespace

void kx_brightness_use_randr_gamma(kx_brightness_context* ctx) { ctx->gamma = {outputs, apply, restore, nullptr}; }
