#include "receiver/desktop/desktop_space.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>

namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;

std::optional<unsigned long> cardinal(Display* display, Window window, const char* name) {
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<unsigned long> value;
  if (type == XA_CARDINAL && format == 32 && count == 1) value = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return value;
}

}  // namespace

int kx_desktop_space_shows(SDL_Window* window) {
  if (window == nullptr) return 1;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 1;
  Display* display = info.info.x11.display;
  const auto current = cardinal(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP");
  const auto own = cardinal(display, info.info.x11.window, "_NET_WM_DESKTOP");
  if (!current || !own || *own == kAllDesktops) return 1;
  return *own == *current ? 1 : 0;
}
