#include <xcb/xcb.h>

#include <cstring>
#include <mutex>

#include "platform/wallpaper/wallpaper.h"
#include "platform/x11/connection.h"
#include "platform/x11/requests.h"

namespace qv::wallpaper {
namespace {

using x11::Reply;

class X11RootPixmapSource final : public Source {
 public:
  explicit X11RootPixmapSource(x11::Connection connection)
      : display_(std::move(connection)), connection_(display_.get()), screen_(display_.screen()) {}

  std::optional<Picture> picture(std::uint32_t, const Area& area) override {
    std::lock_guard lock(mutex_);
    if (area.width <= 0 || area.height <= 0 || (screen_->root_depth != 24 && screen_->root_depth != 32))
      return std::nullopt;
    const xcb_atom_t property = x11::internAtom(connection_, "_XROOTPMAP_ID", true);
    if (property == xcb_atom_t{XCB_ATOM_NONE}) return std::nullopt;
    Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, screen_->root, property, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    if (!value || xcb_get_property_value_length(value.get()) != 4) return std::nullopt;
    xcb_pixmap_t pixmap = 0;
    std::memcpy(&pixmap, xcb_get_property_value(value.get()), sizeof pixmap);
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(area.x),
                                          std::int16_t(area.y), std::uint16_t(area.width),
                                          std::uint16_t(area.height), ~0u),
                            nullptr));
    if (!image) return std::nullopt;
    const std::size_t bytes = std::size_t(area.width) * area.height * 4;
    if (std::size_t(xcb_get_image_data_length(image.get())) < bytes) return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(image.get());
    return Picture{std::nullopt, Image{area.width, area.height, area.width * 4, {data, data + bytes}}};
  }

 private:
  std::mutex mutex_;
  x11::Connection display_;
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
};

}  // namespace

std::unique_ptr<Source> x11RootPixmapSource(const std::string& displayName) {
  std::optional<x11::Connection> connection = x11::Connection::open(displayName);
  if (!connection) return nullptr;
  return std::make_unique<X11RootPixmapSource>(std::move(*connection));
}

}  // namespace qv::wallpaper
