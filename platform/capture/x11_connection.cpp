#include "platform/capture/x11_connection.h"

namespace qv::capture {

std::optional<XcbDisplay> openXcbDisplay(const std::string& displayName, std::string* error) {
  int screenNumber = 0;
  XcbConnectionPtr connection(xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber));
  if (xcb_connection_has_error(connection.get()) != 0) {
    *error = "cannot open X display " + (displayName.empty() ? std::string("$DISPLAY") : displayName);
    return std::nullopt;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int index = 0; index < screenNumber && screens.rem > 0; ++index) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    *error = "X display has no screen " + std::to_string(screenNumber);
    return std::nullopt;
  }
  return XcbDisplay{std::move(connection), screens.data};
}

std::string describeXError(const xcb_generic_error_t& error) {
  static const char* const kNames[] = {"Success",   "BadRequest", "BadValue",    "BadWindow",  "BadPixmap",
                                       "BadAtom",   "BadCursor",  "BadFont",     "BadMatch",   "BadDrawable",
                                       "BadAccess", "BadAlloc",   "BadColormap", "BadGC",      "BadIDChoice",
                                       "BadName",   "BadLength",  "BadImplementation"};
  const int code = error.error_code;
  const std::string name = code < static_cast<int>(std::size(kNames)) ? kNames[code] : "extension error";
  return "X error " + std::to_string(code) + " (" + name + ")";
}

}  // namespace qv::capture
