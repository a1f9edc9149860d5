// The gamma ramps of the active outputs through RandR on the X display, with the ramps found before the
// first change kept for restore; the display is held from the first use until the restore.

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/x11/connection.h"
#include "platform/x11/requests.h"
#include "receiver/brightness/brightness_context.h"

namespace {

using qv::x11::Reply;

struct saved_ramp {
  xcb_randr_crtc_t crtc;
  std::vector<std::uint16_t> red, green, blue;
};

}  // namespace

struct kx_randr_gamma {
  std::optional<qv::x11::Connection> x;
  bool opened = false;
  std::vector<saved_ramp> saved;
};

void kx_randr_gamma_deleter::operator()(kx_randr_gamma* gamma) const { delete gamma; }

namespace {

const qv::x11::Connection* display(kx_randr_gamma& g) {
  if (!g.opened) {
    g.opened = true;
    g.x = qv::x11::Connection::open({});
    if (g.x && !qv::x11::hasExtension(g.x->get(), &xcb_randr_id)) g.x.reset();
    // A RandR client names its version before it asks for screen resources.
    if (g.x) std::free(xcb_randr_query_version_reply(g.x->get(), xcb_randr_query_version(g.x->get(), 1, 3), nullptr));
  }
  return g.x ? &*g.x : nullptr;
}

int gamma_size(xcb_connection_t* c, xcb_randr_crtc_t crtc) {
  const Reply<xcb_randr_get_crtc_gamma_size_reply_t> size(
      xcb_randr_get_crtc_gamma_size_reply(c, xcb_randr_get_crtc_gamma_size(c, crtc), nullptr));
  return size ? size->size : 0;
}

std::optional<saved_ramp> read_ramp(xcb_connection_t* c, xcb_randr_crtc_t crtc) {
  const Reply<xcb_randr_get_crtc_gamma_reply_t> ramp(
      xcb_randr_get_crtc_gamma_reply(c, xcb_randr_get_crtc_gamma(c, crtc), nullptr));
  if (!ramp) return std::nullopt;
  const std::uint16_t* red = xcb_randr_get_crtc_gamma_red(ramp.get());
  const std::uint16_t* green = xcb_randr_get_crtc_gamma_green(ramp.get());
  const std::uint16_t* blue = xcb_randr_get_crtc_gamma_blue(ramp.get());
  return saved_ramp{crtc, {red, red + ramp->size}, {green, green + ramp->size}, {blue, blue + ramp->size}};
}

void write_ramp(xcb_connection_t* c, const saved_ramp& ramp) {
  xcb_randr_set_crtc_gamma(c, ramp.crtc, static_cast<std::uint16_t>(ramp.red.size()), ramp.red.data(),
                           ramp.green.data(), ramp.blue.data());
}

// Calls `each` for every CRTC that shows a mode on an output and has a ramp.
template <class Each>
int for_each_active_crtc(kx_randr_gamma& g, Each each) {
  const qv::x11::Connection* x = display(g);
  if (!x) return 0;
  xcb_connection_t* c = x->get();
  const Reply<xcb_randr_get_screen_resources_current_reply_t> res(xcb_randr_get_screen_resources_current_reply(
      c, xcb_randr_get_screen_resources_current(c, x->root()), nullptr));
  if (!res) return 0;
  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.get());
  const int ncrtc = xcb_randr_get_screen_resources_current_crtcs_length(res.get());
  int count = 0;
  for (int i = 0; i < ncrtc; ++i) {
    const Reply<xcb_randr_get_crtc_info_reply_t> info(
        xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtcs[i], res->config_timestamp), nullptr));
    const bool active = info && info->mode != XCB_NONE && info->num_outputs > 0;
    const int size = active ? gamma_size(c, crtcs[i]) : 0;
    if (size > 1 && each(c, crtcs[i], size)) ++count;
  }
  return count;
}

int outputs(void* arg) {
  return for_each_active_crtc(*static_cast<kx_randr_gamma*>(arg),
                              [](xcb_connection_t*, xcb_randr_crtc_t, int) { return true; });
}

int apply(void* arg, const double gain[3]) {
  kx_randr_gamma& g = *static_cast<kx_randr_gamma*>(arg);
  const int set = for_each_active_crtc(g, [&](xcb_connection_t* c, xcb_randr_crtc_t crtc, int size) {
    const bool known = std::any_of(g.saved.begin(), g.saved.end(), [&](const saved_ramp& s) { return s.crtc == crtc; });
    if (!known) {
      if (std::optional<saved_ramp> original = read_ramp(c, crtc)) g.saved.push_back(std::move(*original));
    }
    saved_ramp ramp{crtc, std::vector<std::uint16_t>(size), std::vector<std::uint16_t>(size),
                    std::vector<std::uint16_t>(size)};
    std::vector<std::uint16_t>* channels[3] = {&ramp.red, &ramp.green, &ramp.blue};
    for (int i = 0; i < size; ++i) {
      const double v = 65535.0 * i / (size - 1);
      for (int k = 0; k < 3; ++k)
        (*channels[k])[i] = static_cast<std::uint16_t>(std::lround(std::clamp(v * gain[k], 0.0, 65535.0)));
    }
    write_ramp(c, ramp);
    return true;
  });
  if (g.x) qv::x11::answers(g.x->get());
  return set > 0 ? 0 : -1;
}

void restore(void* arg) {
  kx_randr_gamma& g = *static_cast<kx_randr_gamma*>(arg);
  if (!g.x) return;
  for (const saved_ramp& s : g.saved) write_ramp(g.x->get(), s);
  g.saved.clear();
  qv::x11::answers(g.x->get());
}

// The next use opens the display it is then given.
void release(void* arg) {
  kx_randr_gamma& g = *static_cast<kx_randr_gamma*>(arg);
  g.saved.clear();
  g.x.reset();
  g.opened = false;
}

}  // namespace

void kx_brightness_use_randr_gamma(kx_brightness_context* ctx) {
  ctx->randr_gamma.reset(new kx_randr_gamma);
  ctx->gamma = {outputs, apply, restore, ctx->randr_gamma.get(), release};
}
