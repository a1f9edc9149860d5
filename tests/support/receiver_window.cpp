#include "tests/support/receiver_window.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace qv::test {
namespace {

// A request's reply. An X error (the window went away or changed size meanwhile) comes back as no reply.
template <typename T, typename Cookie>
std::unique_ptr<T, decltype(&std::free)> ask(T* (*get)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                                             xcb_connection_t* connection, Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  std::unique_ptr<T, decltype(&std::free)> reply(get(connection, cookie, &error), &std::free);
  std::free(error);
  return reply;
}

constexpr const char* kTitlePrefix = "Quorvastine Receiver";

}  // namespace

ReceiverWindow::ReceiverWindow(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
  if (ok()) root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

ReceiverWindow::~ReceiverWindow() { xcb_disconnect(connection_); }

// WM_NAME as raw bytes: SDL keeps it current (not _NET_WM_NAME) and writes the title's UTF-8 bytes.
std::string ReceiverWindow::title_of(xcb_window_t window) {
  const auto property =
      ask(xcb_get_property_reply, connection_,
          xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024));
  if (!property) return "";
  return std::string(static_cast<const char*>(xcb_get_property_value(property.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
}

bool ReceiverWindow::find() {
  window_ = 0;
  if (!ok()) return false;
  const auto tree = ask(xcb_query_tree_reply, connection_, xcb_query_tree(connection_, root_));
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()) && window_ == 0; ++i) {
    const auto attributes =
        ask(xcb_get_window_attributes_reply, connection_, xcb_get_window_attributes(connection_, children[i]));
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
        title_of(children[i]).rfind(kTitlePrefix, 0) == 0)
      window_ = children[i];
  }
  return window_ != 0;
}

std::string ReceiverWindow::title() { return find() ? title_of(window_) : std::string(); }

WindowPicture ReceiverWindow::grab() {
  WindowPicture picture;
  if (!find()) return picture;
  const auto geometry = ask(xcb_get_geometry_reply, connection_, xcb_get_geometry(connection_, window_));
  if (!geometry) return picture;
  const auto image = ask(xcb_get_image_reply, connection_,
                         xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, geometry->width,
                                       geometry->height, ~0u));
  const std::size_t count = std::size_t{geometry->width} * geometry->height;
  if (!image || static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < count * 4) return picture;
  picture.width = geometry->width;
  picture.height = geometry->height;
  picture.pixels.resize(count);
  std::memcpy(picture.pixels.data(), xcb_get_image_data(image.get()), count * 4);
  for (std::uint32_t& p : picture.pixels) p &= 0xFFFFFFu;
  return picture;
}

std::optional<std::uint32_t> ReceiverWindow::pixel(int x, int y) {
  if (window_ == 0) return std::nullopt;
  const auto image = ask(xcb_get_image_reply, connection_,
                         xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, static_cast<std::int16_t>(x),
                                       static_cast<std::int16_t>(y), 1, 1, ~0u));
  if (!image || xcb_get_image_data_length(image.get()) < 4) return std::nullopt;
  std::uint32_t value = 0;
  std::memcpy(&value, xcb_get_image_data(image.get()), 4);
  return value & 0xFFFFFFu;
}

}  // namespace qv::test
