#include "platform/display/x11_randr.h"

#include <sys/uio.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstring>

#include "platform/x11/requests.h"

namespace qv::display::x11 {
namespace {

using qv::x11::Reply;
using qv::x11::succeeded;

std::uint32_t millimetres(std::int32_t pixels) { return static_cast<std::uint32_t>(pixels * 25.4 / 96.0 + 0.5); }

template <typename T>
void put(std::vector<std::uint8_t>& bytes, T value) {
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

}  // namespace

std::optional<std::vector<Monitor>> readMonitors(xcb_connection_t* connection, xcb_window_t root) {
  Reply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
  if (!reply) return std::nullopt;
  std::vector<Monitor> monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t* info = it.data;
    Monitor monitor;
    monitor.atom = info->name;
    monitor.primary = info->primary != 0;
    monitor.automatic = info->automatic != 0;
    monitor.rect = {{info->x, info->y}, {info->width, info->height}};
    monitor.widthMm = info->width_in_millimeters;
    monitor.heightMm = info->height_in_millimeters;
    const auto* outputs = xcb_randr_monitor_info_outputs(info);
    monitor.outputs.assign(outputs, outputs + xcb_randr_monitor_info_outputs_length(info));
    Reply<xcb_get_atom_name_reply_t> name(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, info->name), nullptr));
    if (!name) return std::nullopt;
    monitor.name.assign(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
    monitors.push_back(std::move(monitor));
  }
  return monitors;
}

bool setMonitor(xcb_connection_t* connection, xcb_window_t root, const Monitor& monitor) {
  // Request header (filled in by xcb), window, then the MONITORINFO record and its outputs.
  std::vector<std::uint8_t> bytes(4, 0);
  put<std::uint32_t>(bytes, root);
  put<std::uint32_t>(bytes, monitor.atom);
  put<std::uint8_t>(bytes, monitor.primary ? 1 : 0);
  put<std::uint8_t>(bytes, 0);  // automatic: only the server sets it
  put<std::uint16_t>(bytes, static_cast<std::uint16_t>(monitor.outputs.size()));
  put<std::int16_t>(bytes, static_cast<std::int16_t>(monitor.rect.origin.x));
  put<std::int16_t>(bytes, static_cast<std::int16_t>(monitor.rect.origin.y));
  put<std::uint16_t>(bytes, static_cast<std::uint16_t>(monitor.rect.size.width));
  put<std::uint16_t>(bytes, static_cast<std::uint16_t>(monitor.rect.size.height));
  put<std::uint32_t>(bytes, monitor.widthMm ? monitor.widthMm : millimetres(monitor.rect.size.width));
  put<std::uint32_t>(bytes, monitor.heightMm ? monitor.heightMm : millimetres(monitor.rect.size.height));
  for (auto output : monitor.outputs) put<std::uint32_t>(bytes, output);

  static const xcb_protocol_request_t request = {1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
  iovec parts[3];
  parts[2].iov_base = bytes.data();
  parts[2].iov_len = bytes.size();
  const xcb_void_cookie_t cookie{xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &request)};
  return succeeded(connection, cookie);
}

bool deleteMonitor(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t name) {
  return succeeded(connection, xcb_randr_delete_monitor_checked(connection, root, name));
}

bool setOutputPrimary(xcb_connection_t* connection, xcb_window_t root, xcb_randr_output_t output) {
  return succeeded(connection, xcb_randr_set_output_primary_checked(connection, root, output));
}

std::optional<Size> crtcExtent(xcb_connection_t* connection, xcb_window_t root) {
  Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
      connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
  if (!resources) return std::nullopt;
  Size extent;
  const auto* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  for (int i = 0; i < count; ++i) {
    Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
        connection, xcb_randr_get_crtc_info(connection, crtcs[i], resources->config_timestamp), nullptr));
    if (!crtc) return std::nullopt;
    if (crtc->mode == XCB_NONE) continue;
    extent.width = std::max(extent.width, crtc->x + crtc->width);
    extent.height = std::max(extent.height, crtc->y + crtc->height);
  }
  return extent;
}

std::optional<Size> maxScreenSize(xcb_connection_t* connection, xcb_window_t root) {
  Reply<xcb_randr_get_screen_size_range_reply_t> range(
      xcb_randr_get_screen_size_range_reply(connection, xcb_randr_get_screen_size_range(connection, root), nullptr));
  if (!range) return std::nullopt;
  return Size{range->max_width, range->max_height};
}

std::optional<Size> screenSize(xcb_connection_t* connection, xcb_window_t root) {
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, root), nullptr));
  if (!geometry) return std::nullopt;
  return Size{geometry->width, geometry->height};
}

bool setScreenSize(xcb_connection_t* connection, xcb_window_t root, Size size) {
  return succeeded(connection, xcb_randr_set_screen_size_checked(
                                   connection, root, static_cast<std::uint16_t>(size.width),
                                   static_cast<std::uint16_t>(size.height), millimetres(size.width),
                                   millimetres(size.height)));
}

}  // namespace qv::display::x11
