#include "receiver_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace interop {
namespace {

Display* x(void* dpy) { return static_cast<Display*>(dpy); }

// The receiver may resize, unmap or replace its window between two requests of ours; such an error makes that
// request come back empty (asked again later) instead of ending the test process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tolerance) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                       << "," << want.g << "," << want.b << ")";
}

X11Window::X11Window(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
  XSetErrorHandler(ignore_x_error);
}

X11Window::~X11Window() {
  if (dpy_ != nullptr) XCloseDisplay(x(dpy_));
}

std::string X11Window::title() {
  find();
  return window_ == 0 ? std::string() : name_of(window_);
}

Screenshot X11Window::grab() {
  Screenshot s;
  find();
  if (window_ == 0) return s;
  XWindowAttributes a{};
  if (XGetWindowAttributes(x(dpy_), window_, &a) == 0 || a.map_state != IsViewable) return s;
  XImage* image = XGetImage(x(dpy_), window_, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return s;
  s.width = a.width;
  s.height = a.height;
  s.px.resize(static_cast<std::size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y) {
    for (int px = 0; px < a.width; ++px) s.px[static_cast<std::size_t>(y) * a.width + px] = XGetPixel(image, px, y);
  }
  XDestroyImage(image);
  return s;
}

// WM_NAME as raw bytes: SDL keeps it current (not _NET_WM_NAME) and writes the title's UTF-8 bytes.
std::string X11Window::name_of(unsigned long w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(x(dpy_), w, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return name;
}

// Looked up anew each time: SDL may replace its window when it sets up the renderer.
void X11Window::find() {
  window_ = 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x(dpy_), DefaultRootWindow(x(dpy_)), &root, &parent, &children, &count) == 0) return;
  for (unsigned i = 0; i < count && window_ == 0; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(x(dpy_), children[i], &a) != 0 && a.map_state == IsViewable &&
        name_of(children[i]).rfind("Quorvastine Receiver", 0) == 0)
      window_ = children[i];
  }
  if (children != nullptr) XFree(children);
}

}  // namespace interop
