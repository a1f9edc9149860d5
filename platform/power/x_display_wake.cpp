#include "platform/power/x_display_wake.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace qv::power {

struct BlankingSuspension::Connection {
  Display* display;
};

std::unique_ptr<BlankingSuspension> BlankingSuspension::begin() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  int eventBase = 0, errorBase = 0;
  if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
    XCloseDisplay(display);
    return nullptr;
  }
  XScreenSaverSuspend(display, True);
  XFlush(display);
  return std::unique_ptr<BlankingSuspension>(new BlankingSuspension(std::make_unique<Connection>(Connection{display})));
}

BlankingSuspension::BlankingSuspension(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

BlankingSuspension::~BlankingSuspension() {
  XScreenSaverSuspend(connection_->display, False);
  XCloseDisplay(connection_->display);
}

bool wakeXDisplay() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XResetScreenSaver(display);
  int eventBase = 0, errorBase = 0;
  if (DPMSQueryExtension(display, &eventBase, &errorBase) && DPMSCapable(display)) DPMSForceLevel(display, DPMSModeOn);
  XCloseDisplay(display);
  return true;
}

}  // namespace qv::power
