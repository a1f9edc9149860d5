#include "platform/capture/cursor_x11.h"

#include <cstdlib>
#include <mutex>

#include "platform/capture/cursor_png.h"
#include "platform/capture/x11_pointer.h"
#include "platform/x11/connection.h"
#include "platform/x11/event_thread.h"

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
  Running(x11::Connection opened, x11::Connection queryConnection)
      : display(std::move(opened)), queries(std::move(queryConnection)) {}

  x11::Connection display;
  // Pointer queries from the caller's thread go on their own connection: a reply on the event connection
  // would wake the thread up to 120 times a second for nothing.
  x11::Connection queries;
  PointerEventCodes codes;
  std::mutex mutex;  // guards the two latest values
  std::optional<CursorImage> image;
  std::optional<PointerPosition> position;
  x11::EventThread thread;  // last, so that it is joined before the rest goes

  xcb_connection_t* connection() const { return display.get(); }

  void run(const PositionHandler& onPosition, const ImageHandler& onImage, const ErrorHandler& onError);
  // Takes a cursor change; true for pointer motion, whose position is asked once the events are drained.
  bool handle(const xcb_generic_event_t& event, const ImageHandler& onImage);
  void reportPosition(const PositionHandler& onPosition);
};

void X11CursorSource::Running::run(const PositionHandler& onPosition, const ImageHandler& onImage,
                                   const ErrorHandler& onError) {
  while (!thread.stopRequested()) {
    bool pointerMoved = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection())) {
      pointerMoved = handle(*event, onImage) || pointerMoved;
      std::free(event);
    }
    // One pointer query for a whole burst of motion: a fast mouse sends hundreds of events a second.
    if (pointerMoved) reportPosition(onPosition);
    std::optional<std::string> failure;
    if (display.broken()) failure = "X server connection lost";
    if (!failure) failure = x11::waitForEvents(connection(), -1);
    if (failure) {
      // The stop shuts the connection: what fails after it was asked for is no error of the source.
      if (!thread.stopRequested()) onError(*failure);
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
  const std::optional<PointerPosition> next = toPosition(queryPointer(connection(), display.root()));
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
  std::optional<x11::Connection> display = x11::Connection::open(display_, &error);
  if (!display) return error;
  std::optional<x11::Connection> queries = x11::Connection::open(display_, &error);
  if (!queries) return error;
  auto running = std::make_unique<Running>(std::move(*display), std::move(*queries));
  if (auto failure = selectPointerEvents(running->connection(), running->display.root(), &running->codes)) {
    return failure;
  }
  running->image = toCursorImage(fetchCursorImage(running->connection()));
  running->position = toPosition(queryPointer(running->connection(), running->display.root()));
  running->thread.start({running->connection()}, [state = running.get(), onPosition = std::move(onPosition),
                                                 onImage = std::move(onImage), onError = std::move(onError)] {
    state->run(onPosition, onImage, onError);
  });
  running_ = std::move(running);
  return std::nullopt;
}

void X11CursorSource::stop() {
  if (!running_) return;
  running_->thread.stop();
  // Stopped from one of its own handlers, the thread still runs: the next stop() joins it.
  if (!running_->thread.running()) running_.reset();
}

std::optional<PointerPosition> X11CursorSource::pointerPosition() {
  if (!running_) return std::nullopt;
  // Asked anew: a warp moves the pointer without any raw motion.
  const std::optional<PointerPosition> now =
      toPosition(queryPointer(running_->queries.get(), running_->queries.root()));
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
