#include "platform/capture/shm_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/capture/rect_ops.h"
#include "platform/x11/requests.h"

namespace qv::capture {

namespace {

bool hasXrgb32Format(xcb_connection_t* connection, const xcb_screen_t& screen) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool thirtyTwoBits = false;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
    if (formats.data->depth == screen.root_depth) thirtyTwoBits = formats.data->bits_per_pixel == 32;
  }
  if (!thirtyTwoBits) return false;
  for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0; xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id != screen.root_visual) continue;
      return visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00 &&
             visuals.data->blue_mask == 0xff;
    }
  }
  return false;
}

bool shmAvailable(xcb_connection_t* connection) {
  if (!x11::hasExtension(connection, &xcb_shm_id)) return false;
  std::free(xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
  return true;
}

void copyOpaque(const std::uint8_t* packed, const Rect& rect, qv::pixel::PixelBuffer& picture) {
  const auto& plane = picture.plane(0);
  const auto* source = reinterpret_cast<const std::uint32_t*>(packed);
  for (int row = 0; row < rect.height; ++row) {
    auto* target = reinterpret_cast<std::uint32_t*>(plane.data + static_cast<std::size_t>(rect.y + row) * plane.stride) +
                   rect.x;
    const std::uint32_t* line = source + static_cast<std::size_t>(row) * rect.width;
    for (int column = 0; column < rect.width; ++column) target[column] = line[column] | 0xff000000u;
  }
}

}  // namespace

std::unique_ptr<ShmGrabber> ShmGrabber::open(const std::string& displayName, const Rect& rootRect, std::string* error) {
  std::optional<x11::Connection> display = x11::Connection::open(displayName, error);
  if (!display) return nullptr;
  xcb_connection_t* connection = display->get();
  if (!shmAvailable(connection)) {
    *error = "X display has no MIT-SHM";
    return nullptr;
  }
  if (!hasXrgb32Format(connection, *display->screen())) {
    *error = "X root is not 32-bit XRGB";
    return nullptr;
  }
  const Rect root{0, 0, display->screen()->width_in_pixels, display->screen()->height_in_pixels};
  if (isEmpty(rootRect) || intersection(rootRect, root) != rootRect) {
    *error = "captured rectangle lies outside the root (BadMatch)";
    return nullptr;
  }
  const std::size_t bytes = static_cast<std::size_t>(rootRect.width) * rootRect.height * 4;
  const int shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shmId < 0) {
    *error = std::string("shmget failed: ") + std::strerror(errno);
    return nullptr;
  }
  void* memory = shmat(shmId, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    *error = std::string("shmat failed: ") + std::strerror(errno);
    shmctl(shmId, IPC_RMID, nullptr);
    return nullptr;
  }
  const std::uint32_t segment = xcb_generate_id(connection);
  const x11::Reply<xcb_generic_error_t> attachError =
      x11::requestError(connection, xcb_shm_attach_checked(connection, segment, shmId, 0));
  // Once the server holds the segment it may be marked for removal; it lives until both sides detach.
  shmctl(shmId, IPC_RMID, nullptr);
  if (attachError) {
    *error = "MIT-SHM attach failed: " + x11::describeError(*attachError);
    shmdt(memory);
    return nullptr;
  }
  return std::unique_ptr<ShmGrabber>(
      new ShmGrabber(std::move(*display), rootRect, static_cast<std::uint8_t*>(memory), segment));
}

ShmGrabber::ShmGrabber(x11::Connection display, Rect rootRect, std::uint8_t* memory, std::uint32_t segment)
    : display_(std::move(display)), rootRect_(rootRect), memory_(memory), segment_(segment) {}

ShmGrabber::~ShmGrabber() {
  xcb_shm_detach(display_.get(), segment_);
  xcb_flush(display_.get());
  shmdt(memory_);
}

std::optional<std::string> ShmGrabber::grab(const std::vector<Rect>& requested, qv::pixel::PixelBuffer& picture) {
  xcb_connection_t* connection = display_.get();
  long long total = 0;
  for (const Rect& rect : requested) total += area(rect);
  // Overlapping rectangles could overrun the segment; their bounding box cannot.
  const std::vector<Rect> rects =
      total > area(Rect{0, 0, rootRect_.width, rootRect_.height}) ? std::vector<Rect>{boundingBox(requested)} : requested;
  std::vector<xcb_shm_get_image_cookie_t> cookies;
  std::vector<std::size_t> offsets;
  std::size_t offset = 0;
  // Disjoint rectangles inside the captured one fit the segment one after another.
  for (const Rect& rect : rects) {
    offsets.push_back(offset);
    cookies.push_back(xcb_shm_get_image(connection, display_.root(), static_cast<std::int16_t>(rootRect_.x + rect.x),
                                        static_cast<std::int16_t>(rootRect_.y + rect.y),
                                        static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height),
                                        ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, static_cast<std::uint32_t>(offset)));
    offset += static_cast<std::size_t>(area(rect)) * 4;
  }
  std::optional<std::string> failure;
  for (std::size_t index = 0; index < rects.size(); ++index) {
    xcb_generic_error_t* error = nullptr;
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(connection, cookies[index], &error);
    if (reply == nullptr && !failure) {
      failure = error != nullptr ? "grab failed: " + x11::describeError(*error) : std::string("X server connection lost");
    }
    std::free(error);
    std::free(reply);
    if (!failure) copyOpaque(memory_ + offsets[index], rects[index], picture);
  }
  return failure;
}

}  // namespace qv::capture
