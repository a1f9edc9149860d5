#include "platform/capture/cursor_x11.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/capture/cursor_png.h"
#include "platform/capture/x11_connection.h"
#include "platform/capture/x11_pointer.h"
#include "platform/capture/worker_stop.h"

namespace qv::capture {

namespace {

std::optional<CursorImage> toCursorImage(const std::optional<XCursorImage>& image) {
  if (!image || image->width <= 0 || image->height <= 0) return std::nullopt;
  return CursorImage{image->width, image->height, image->hotX, image->hotY, image->serial,
                     straightRgbaFromPremultipliedArgb(image->premultipliedArgb)};
}

std::optional<PointerPosition> toPosition(const std::optional<RootPoint>& point) {
  if (!point) return std::nullopt;
  return PointerPosition{point->x, point->y};
}

}  // namespace

struct X11CursorSource::Running {
  XcbDisplay display;
  // Pointer queries from the caller's thread go on their own connection: a reply on the event connection
  // would wake the thread up to 120 times a second for nothing.
  XcbDisplay queries;
  PointerEventCodes codes;
  std::atomic<bool> stopRequested{false};
  int wakeFd = -1;
  std::thread thread;
  std::mutex mutex;  // guards the two latest values
  std::optional<CursorImage> image;
  std::optional<PointerPosition> position;

  ~Running() {
    if (wakeFd >= 0) ::close(wakeFd);
  }

  xcb_connection_t* connection() const { return display.connection.get(); }

  void run(const PositionHandler& onPosition, const ImageHandler& onImage, const ErrorHandler& onError);
  // Takes a cursor change; true for pointer motion, whose position is asked once the events are drained.
  bool handle(const xcb_generic_event_t& event, const ImageHandler& onImage);
  void reportPosition(const PositionHandler& onPosition);
};

void X11CursorSource::Running::run(const PositionHandler& onPosition, const ImageHandler& onImage,
                                   const ErrorHandler& onError) {
  while (!stopRequested.load()) {
    bool pointerMoved = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection())) {
      pointerMoved = handle(*event, onImage) || pointerMoved;
      std::free(event);
    }
    // One pointer query for a whole burst of motion: a fast mouse sends hundreds of events a second.
    if (pointerMoved) reportPosition(onPosition);
    if (xcb_connection_has_error(connection()) != 0) {
      onError("X server connection lost");
      return;
    }
    pollfd fds[2] = {{xcb_get_file_descriptor(connection()), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) {
      onError(std::string("poll failed: ") + std::strerror(errno));
      return;
    }
  }
}

bool X11CursorSource::Running::handle(const xcb_generic_event_t& event, const ImageHandler& onImage) {
  if (isCursorNotify(event, codes)) {
    std::optional<CursorImage> next = toCursorImage(fetchCursorImage(connection()));
    if (!next) return false;
    {
      std::lock_guard lock(mutex);
      image = next;
    }
    onImage(*next);
    return false;
  }
  return isRawMotion(event, codes);
}

void X11CursorSource::Running::reportPosition(const PositionHandler& onPosition) {
  const std::optional<PointerPosition> next = toPosition(queryPointer(connection(), display.screen->root));
  {
    std::lock_guard lock(mutex);
    if (next == position) return;
    position = next;
  }
  if (next) onPosition(*next);
}

X11CursorSource::X11CursorSource(std::string display) : display_(std::move(display)) {}

X11CursorSource::~X11CursorSource() { stop(); }

std::optional<std::string> X11CursorSource::start(PositionHandler onPosition, ImageHandler onImage,
                                                  ErrorHandler onError) {
  if (running_) return "cursor source already started";
  std::string error;
  std::optional<XcbDisplay> display = openXcbDisplay(display_, &error);
  if (!display) return error;
  auto running = std::make_shared<Running>();
  running->display = std::move(*display);
  std::optional<XcbDisplay> queries = openXcbDisplay(display_, &error);
  if (!queries) return error;
  running->queries = std::move(*queries);
  if (auto failure = selectPointerEvents(running->connection(), running->display.screen->root, &running->codes)) {
    return failure;
  }
  running->image = toCursorImage(fetchCursorImage(running->connection()));
  running->position = toPosition(queryPointer(running->connection(), running->display.screen->root));
  running->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (running->wakeFd < 0) return std::string("eventfd failed: ") + std::strerror(errno);
  running->thread = std::thread([state = running, onPosition = std::move(onPosition), onImage = std::move(onImage),
                                 onError = std::move(onError)] { state->run(onPosition, onImage, onError); });
  running_ = std::move(running);
  return std::nullopt;
}

void X11CursorSource::stop() {
  if (!running_) return;
  stopWorker(running_->stopRequested, running_->wakeFd, running_->thread);
  running_.reset();
}

std::optional<PointerPosition> X11CursorSource::pointerPosition() {
  if (!running_) return std::nullopt;
  // Asked anew: a warp moves the pointer without any raw motion.
  xcb_connection_t* queries = running_->queries.connection.get();
  const std::optional<PointerPosition> now = toPosition(queryPointer(queries, running_->queries.screen->root));
  std::lock_guard lock(running_->mutex);
  running_->position = now;
  return now;
}

std::optional<CursorImage> X11CursorSource::cursorImage() {
  if (!running_) return std::nullopt;
  std::lock_guard lock(running_->mutex);
  return running_->image;
}

}  // namespace qv::capture
