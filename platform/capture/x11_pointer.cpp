#include "platform/capture/x11_pointer.h"

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace qv::capture {

namespace {

std::optional<std::string> initXFixes(xcb_connection_t* connection, std::uint8_t* firstEvent) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
  if (extension == nullptr || extension->present == 0) return "X display has no XFIXES";
  xcb_xfixes_query_version_reply_t* version =
      xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr);
  if (version == nullptr) return "XFIXES version query failed";
  std::free(version);
  *firstEvent = extension->first_event;
  return std::nullopt;
}

std::optional<std::string> selectRawMotion(xcb_connection_t* connection, xcb_window_t root, std::uint8_t* opcode) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
  if (extension == nullptr || extension->present == 0) return "X display has no XInputExtension";
  xcb_input_xi_query_version_reply_t* version =
      xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
  if (version == nullptr) return "XInput 2 version query failed";
  std::free(version);
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
  xcb_input_xi_select_events(connection, root, 1, &mask.head);
  *opcode = extension->major_opcode;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> selectPointerEvents(xcb_connection_t* connection, xcb_window_t root,
                                               PointerEventCodes* codes) {
  std::uint8_t xfixesFirstEvent = 0;
  if (auto error = initXFixes(connection, &xfixesFirstEvent)) return error;
  xcb_xfixes_select_cursor_input(connection, root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
  codes->cursorNotify = static_cast<std::uint8_t>(xfixesFirstEvent + XCB_XFIXES_CURSOR_NOTIFY);
  if (auto error = selectRawMotion(connection, root, &codes->inputOpcode)) return error;
  xcb_flush(connection);
  return std::nullopt;
}

bool isCursorNotify(const xcb_generic_event_t& event, const PointerEventCodes& codes) {
  return (event.response_type & 0x7f) == codes.cursorNotify;
}

bool isRawMotion(const xcb_generic_event_t& event, const PointerEventCodes& codes) {
  if ((event.response_type & 0x7f) != XCB_GE_GENERIC) return false;
  const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
  return generic.extension == codes.inputOpcode && generic.event_type == XCB_INPUT_RAW_MOTION;
}

std::optional<XCursorImage> fetchCursorImage(xcb_connection_t* connection) {
  xcb_xfixes_get_cursor_image_reply_t* reply =
      xcb_xfixes_get_cursor_image_reply(connection, xcb_xfixes_get_cursor_image(connection), nullptr);
  if (reply == nullptr) return std::nullopt;
  XCursorImage image;
  image.width = reply->width;
  image.height = reply->height;
  image.hotX = reply->xhot;
  image.hotY = reply->yhot;
  image.serial = reply->cursor_serial;
  const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
  const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply);
  image.premultipliedArgb.assign(pixels, pixels + count);
  std::free(reply);
  if (count != image.width * image.height) return std::nullopt;
  return image;
}

std::optional<RootPoint> queryPointer(xcb_connection_t* connection, xcb_window_t root) {
  xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
  if (reply == nullptr) return std::nullopt;
  const bool sameScreen = reply->same_screen != 0;
  const RootPoint point{reply->root_x, reply->root_y};
  std::free(reply);
  if (!sameScreen) return std::nullopt;
  return point;
}

}  // namespace qv::capture
