#include "platform/capture/x11_damage.h"

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace qv::capture {

std::optional<RootDamage> RootDamage::create(xcb_connection_t* connection, xcb_window_t root, std::string* error) {
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
  if (xfixes == nullptr || xfixes->present == 0 || damage == nullptr || damage->present == 0) {
    *error = "X display has no DAMAGE or XFIXES";
    return std::nullopt;
  }
  std::free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
  std::free(xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr));
  const std::uint32_t damageId = xcb_generate_id(connection);
  xcb_damage_create(connection, damageId, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  const std::uint32_t regionId = xcb_generate_id(connection);
  xcb_xfixes_create_region(connection, regionId, 0, nullptr);
  xcb_flush(connection);
  return RootDamage(damageId, regionId, static_cast<std::uint8_t>(damage->first_event + XCB_DAMAGE_NOTIFY));
}

bool RootDamage::isNotify(const xcb_generic_event_t& event) const {
  return (event.response_type & 0x7f) == notifyCode_;
}

std::optional<std::vector<Rect>> RootDamage::take(xcb_connection_t* connection) const {
  xcb_damage_subtract(connection, damage_, XCB_NONE, region_);
  xcb_xfixes_fetch_region_reply_t* reply =
      xcb_xfixes_fetch_region_reply(connection, xcb_xfixes_fetch_region(connection, region_), nullptr);
  if (reply == nullptr) return std::nullopt;
  const xcb_rectangle_t* rectangles = xcb_xfixes_fetch_region_rectangles(reply);
  const int count = xcb_xfixes_fetch_region_rectangles_length(reply);
  std::vector<Rect> rects;
  rects.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    rects.push_back(Rect{rectangles[index].x, rectangles[index].y, rectangles[index].width, rectangles[index].height});
  }
  std::free(reply);
  return rects;
}

}  // namespace qv::capture
