#include "platform/x11/requests.h"

#include <iterator>

namespace qv::x11 {

bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
  return !requestError(connection, cookie) && xcb_connection_has_error(connection) == 0;
}

std::string describeError(const xcb_generic_error_t& error) {
  static const char* const kNames[] = {"Success",   "BadRequest", "BadValue",    "BadWindow",  "BadPixmap",
                                       "BadAtom",   "BadCursor",  "BadFont",     "BadMatch",   "BadDrawable",
                                       "BadAccess", "BadAlloc",   "BadColormap", "BadGC",      "BadIDChoice",
                                       "BadName",   "BadLength",  "BadImplementation"};
  const int code = error.error_code;
  const std::string name = code < static_cast<int>(std::size(kNames)) ? kNames[code] : "extension error";
  return "X error " + std::to_string(code) + " (" + name + ")";
}

xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name, bool onlyIfExists) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool hasExtension(xcb_connection_t* connection, xcb_extension_t* extension) {
  const xcb_query_extension_reply_t* reply = xcb_get_extension_data(connection, extension);
  return reply != nullptr && reply->present != 0;
}

bool answers(xcb_connection_t* connection) {
  return Reply<xcb_get_input_focus_reply_t>(
             xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)) != nullptr;
}

}  // namespace qv::x11
