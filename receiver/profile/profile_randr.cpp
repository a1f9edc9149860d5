#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "receiver/profile/profile.h"

namespace {

// Desktop scaling on X11 is the Xft.dpi resource: 96 is 1x, 192 is 2x.
constexpr double kUnscaledDpi = 96.0;
constexpr const char* kEdidProperty = "EDID";
constexpr std::size_t kEdidBlockSize = 128;
constexpr std::size_t kEdidFirstDescriptor = 54;
constexpr std::size_t kEdidDescriptorSize = 18;
constexpr unsigned char kEdidNameTag = 0xFC;
constexpr const char* kBuiltInOutputPrefixes[] = {"eDP", "LVDS", "DSI"};

struct display_closer {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct resources_freer {
  void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct crtc_freer {
  void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};
struct output_freer {
  void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct x_freer {
  void operator()(unsigned char* p) const { XFree(p); }
};
using crtc_ptr = std::unique_ptr<XRRCrtcInfo, crtc_freer>;
using output_ptr = std::unique_ptr<XRROutputInfo, output_freer>;

double desktop_dpi(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) {
    return kUnscaledDpi;
  }
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  double dpi = kUnscaledDpi;
  char* type = nullptr;
  XrmValue value;
  if (db != nullptr && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
    const double parsed = std::strtod(value.addr, nullptr);
    if (parsed > 0) {
      dpi = parsed;
    }
  }
  if (db != nullptr) {
    XrmDestroyDatabase(db);
  }
  return dpi;
}

const XRRModeInfo* find_mode(const XRRScreenResources* res, RRMode id) {
  for (int i = 0; i < res->nmode; ++i) {
    if (res->modes[i].id == id) {
      return &res->modes[i];
    }
  }
  return nullptr;
}

// The preferred mode of the output, else its largest.
const XRRModeInfo* panel_mode(const XRRScreenResources* res, const XRROutputInfo* output) {
  if (output->npreferred > 0) {
    if (const XRRModeInfo* preferred = find_mode(res, output->modes[0])) {
      return preferred;
    }
  }
  const XRRModeInfo* largest = nullptr;
  for (int i = 0; i < output->nmode; ++i) {
    const XRRModeInfo* mode = find_mode(res, output->modes[i]);
    if (mode != nullptr &&
        (largest == nullptr || 1ull * mode->width * mode->height > 1ull * largest->width * largest->height)) {
      largest = mode;
    }
  }
  return largest;
}

// The monitor name descriptor of the EDID, printable ASCII only; "" when there is none.
std::string edid_name(Display* display, RROutput output) {
  const Atom property = XInternAtom(display, kEdidProperty, True);
  if (property == None) {
    return {};
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* raw = nullptr;
  if (XRRGetOutputProperty(display, output, property, 0, kEdidBlockSize / 4, False, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &raw) != Success) {
    return {};
  }
  const std::unique_ptr<unsigned char, x_freer> edid(raw);
  if (edid == nullptr || format != 8 || count < kEdidBlockSize) {
    return {};
  }
  for (std::size_t at = kEdidFirstDescriptor; at + kEdidDescriptorSize <= kEdidBlockSize;
       at += kEdidDescriptorSize) {
    const unsigned char* d = edid.get() + at;
    if (d[0] != 0 || d[1] != 0 || d[3] != kEdidNameTag) {
      continue;
    }
    std::string name;
    for (std::size_t i = 5; i < kEdidDescriptorSize && d[i] != '\n'; ++i) {
      if (d[i] >= 0x20 && d[i] < 0x7F) {
        name.push_back(static_cast<char>(d[i]));
      }
    }
    while (!name.empty() && name.back() == ' ') {
      name.pop_back();
    }
    return name;
  }
  return {};
}

bool is_built_in(const char* output_name) {
  for (const char* prefix : kBuiltInOutputPrefixes) {
    if (std::strncmp(output_name, prefix, std::strlen(prefix)) == 0) {
      return true;
    }
  }
  return false;
}

struct crtc_output {
  RROutput id = None;
  output_ptr info;
};

// The connected output driven by this CRTC, else its first one.
crtc_output connected_output(Display* display, XRRScreenResources* res, const XRRCrtcInfo* crtc) {
  crtc_output first;
  for (int i = 0; i < crtc->noutput; ++i) {
    crtc_output output{crtc->outputs[i], output_ptr(XRRGetOutputInfo(display, res, crtc->outputs[i]))};
    if (output.info != nullptr && output.info->connection == RR_Connected) {
      return output;
    }
    if (first.info == nullptr) {
      first = std::move(output);
    }
  }
  return first;
}

std::uint32_t to_points(unsigned pixels, double dpi) {
  return static_cast<std::uint32_t>(std::lround(pixels * kUnscaledDpi / dpi));
}

int describe(Display* display, XRRScreenResources* res, const XRRCrtcInfo* crtc, kx_profile_screen* out) {
  const crtc_output output = connected_output(display, res, crtc);
  if (output.info == nullptr) {
    return -1;
  }
  const XRRModeInfo* panel = panel_mode(res, output.info.get());
  if (panel == nullptr || crtc->width == 0 || crtc->height == 0) {
    return -1;
  }
  const bool rotated = (crtc->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
  const double dpi = desktop_dpi(display);
  *out = {};
  const std::string name = edid_name(display, output.id);
  std::strncpy(out->name, name.empty() ? KX_PROFILE_DEFAULT_NAME : name.c_str(), sizeof out->name - 1);
  // The CRTC's size is the desktop area it shows: the pixels the desktop renders, which a scaling transform
  // then fits to the mode.
  out->backing_width = crtc->width;
  out->backing_height = crtc->height;
  out->logical_width = to_points(crtc->width, dpi);
  out->logical_height = to_points(crtc->height, dpi);
  out->panel_width = rotated ? panel->height : panel->width;
  out->panel_height = rotated ? panel->width : panel->height;
  // Any X11 desktop can be rendered at 2x (Xft.dpi 192) on the panel's own mode.
  out->has_2x_mode = true;
  out->built_in = is_built_in(output.info->name);
  return 0;
}

}  // namespace

int kx_profile_randr_probe(int x, int y, kx_profile_screen* out) {
  const std::unique_ptr<Display, display_closer> display(XOpenDisplay(nullptr));
  if (display == nullptr) {
    return -1;
  }
  int event_base = 0;
  int error_base = 0;
  if (!XRRQueryExtension(display.get(), &event_base, &error_base)) {
    return -1;
  }
  const std::unique_ptr<XRRScreenResources, resources_freer> res(
      XRRGetScreenResourcesCurrent(display.get(), DefaultRootWindow(display.get())));
  if (res == nullptr) {
    return -1;
  }
  for (int i = 0; i < res->ncrtc; ++i) {
    const crtc_ptr crtc(XRRGetCrtcInfo(display.get(), res.get(), res->crtcs[i]));
    if (crtc != nullptr && crtc->mode != None && crtc->noutput > 0 && crtc->x == x && crtc->y == y) {
      return describe(display.get(), res.get(), crtc.get(), out);
    }
  }
  return -1;
}
