#include <xcb/xcb.h>

#include <cstring>
#include <mutex>

#include "platform/wallpaper/wallpaper.h"

namespace qv::wallpaper {
namespace {

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  ReplyPtr<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

class X11RootPixmapSource final : public Source {
 public:
  X11RootPixmapSource(xcb_connection_t* connection, xcb_screen_t* screen) : connection_(connection), screen_(screen) {}
  ~X11RootPixmapSource() override { xcb_disconnect(connection_); }

  std::optional<Picture> picture(std::uint32_t, const Area& area) override {
    std::lock_guard lock(mutex_);
    if (area.width <= 0 || area.height <= 0 || (screen_->root_depth != 24 && screen_->root_depth != 32))
      return std::nullopt;
    const xcb_atom_t property = atom(connection_, "_XROOTPMAP_ID");
    if (property == xcb_atom_t{XCB_ATOM_NONE}) return std::nullopt;
    ReplyPtr<xcb_get_property_reply_t> value(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, screen_->root, property, XCB_ATOM_PIXMAP, 0, 1),
                               nullptr),
        &std::free);
    if (!value || xcb_get_property_value_length(value.get()) != 4) return std::nullopt;
    xcb_pixmap_t pixmap = 0;
    std::memcpy(&pixmap, xcb_get_property_value(value.get()), sizeof pixmap);
    ReplyPtr<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(area.x),
                                          std::int16_t(area.y), std::uint16_t(area.width),
                                          std::uint16_t(area.height), ~0u),
                            nullptr),
        &std::free);
    if (!image) return std::nullopt;
    const std::size_t bytes = std::size_t(area.width) * area.height * 4;
    if (std::size_t(xcb_get_image_data_length(image.get())) < bytes) return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(image.get());
    return Picture{std::nullopt, Image{area.width, area.height, area.width * 4, {data, data + bytes}}};
  }

 private:
  std::mutex mutex_;
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
};

}  // namespace

std::unique_ptr<Source> x11RootPixmapSource(const std::string& displayName) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::make_unique<X11RootPixmapSource>(connection, screens.data);
}

}  // namespace qv::wallpaper
