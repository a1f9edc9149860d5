#include "platform/capture/capture_x11_loop.h"

#include <chrono>
#include <cstdlib>

#include "platform/capture/rect_ops.h"
#include "platform/frametrace/frame_trace.h"
#include "platform/x11/requests.h"

namespace qv::capture {

namespace {

constexpr const char* kServerLost = "X server connection lost";

// Longer damage lists are grabbed as their bounding box.
constexpr std::size_t kMaxGrabRects = 64;

std::int64_t monotonicNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::optional<std::string> checkConfiguration(const X11CaptureTarget& target,
                                              const FrameSourceConfiguration& configuration) {
  if (configuration.format != qv::pixel::PixelFormat::BGRA) return "X11 capture delivers BGRA only";
  if (configuration.width != target.rootRect.width || configuration.height != target.rootRect.height) {
    return "output size " + std::to_string(configuration.width) + "x" + std::to_string(configuration.height) +
           " differs from the captured rectangle " + std::to_string(target.rootRect.width) + "x" +
           std::to_string(target.rootRect.height);
  }
  if (configuration.queueDepth < 1) return "queue depth must be at least 1";
  return std::nullopt;
}

}  // namespace

std::unique_ptr<X11CaptureLoop> X11CaptureLoop::open(const X11CaptureTarget& target,
                                                     const FrameSourceConfiguration& configuration,
                                                     std::string* error) {
  if (auto invalid = checkConfiguration(target, configuration)) {
    *error = *invalid;
    return nullptr;
  }
  std::unique_ptr<ShmGrabber> grabber = ShmGrabber::open(target.display, target.rootRect, error);
  if (!grabber) return nullptr;
  std::optional<x11::Connection> events = x11::Connection::open(target.display, error);
  if (!events) return nullptr;
  xcb_connection_t* connection = events->get();
  const xcb_window_t root = events->root();
  const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &structure);
  std::optional<RootDamage> damage = RootDamage::create(connection, root, error);
  if (!damage) return nullptr;
  std::unique_ptr<X11CaptureLoop> loop(
      new X11CaptureLoop(std::move(*events), *damage, std::move(grabber), target, configuration));
  if (configuration.showsCursor) {
    if (auto failure = selectPointerEvents(connection, root, &loop->pointerCodes_)) {
      *error = *failure;
      return nullptr;
    }
    loop->refreshCursor(true);
  }
  return loop;
}

X11CaptureLoop::X11CaptureLoop(x11::Connection events, RootDamage damage, std::unique_ptr<ShmGrabber> grabber,
                               const X11CaptureTarget& target, const FrameSourceConfiguration& configuration)
    : events_(std::move(events)),
      damage_(damage),
      grabber_(std::move(grabber)),
      target_(target),
      configuration_(configuration),
      assembler_(configuration.width, configuration.height, configuration.queueDepth),
      pacer_(configuration.minimumFrameIntervalNs) {}

void X11CaptureLoop::run(const FrameSource::FrameHandler& onFrame, const FrameSource::ErrorHandler& onError,
                         const x11::EventThread& thread) {
  xcb_connection_t* connection = events_.get();
  while (!thread.stopRequested()) {
    std::optional<StreamError> failure = drainEvents();
    const std::int64_t now = monotonicNowNs();
    const std::int64_t budget = failure ? 0 : pacer_.waitNs(now, !pendingGrab_.empty() || assembler_.hasChanges());
    if (!failure && budget == 0) {
      failure = deliverFrame(now, onFrame);
      if (!failure) continue;
    }
    // Whatever the symptom, a broken connection means the server went away.
    if (xcb_connection_has_error(connection) != 0) failure = StreamError{StreamErrorKind::serverLost, kServerLost};
    if (!failure) {
      if (auto waitFailure = x11::waitForEvents(connection, budget)) {
        failure = StreamError{StreamErrorKind::failed, std::move(*waitFailure)};
      }
    }
    if (failure) {
      // The stop shuts the connection: what fails after it was asked for is no stream error.
      if (!thread.stopRequested()) onError(*failure);
      return;
    }
  }
}

std::optional<StreamError> X11CaptureLoop::drainEvents() {
  xcb_connection_t* connection = events_.get();
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    std::optional<StreamError> failure = handleEvent(*event);
    std::free(event);
    if (failure) return failure;
  }
  // One pointer query for a whole burst of motion: a fast mouse sends hundreds of events a second.
  if (pointerMoved_) {
    pointerMoved_ = false;
    refreshCursor(false);
  }
  return std::nullopt;
}

std::optional<StreamError> X11CaptureLoop::handleEvent(const xcb_generic_event_t& event) {
  const Rect picture{0, 0, configuration_.width, configuration_.height};
  if (event.response_type == 0) {
    return StreamError{StreamErrorKind::failed,
                       "X request failed: " + x11::describeError(reinterpret_cast<const xcb_generic_error_t&>(event))};
  }
  if (damage_.isNotify(event)) {
    std::optional<std::vector<Rect>> rects = damage_.take(events_.get());
    if (!rects) return StreamError{StreamErrorKind::serverLost, kServerLost};
    if (pendingGrab_.empty()) qv::frametrace::mark("damage", 0);
    for (const Rect& rect : *rects) {
      const Rect local = intersection(translated(rect, target_.rootRect.x, target_.rootRect.y), picture);
      if (!isEmpty(local)) pendingGrab_.push_back(local);
    }
    return std::nullopt;
  }
  if ((event.response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
    const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
    if (configure.window != events_.root()) return std::nullopt;
    const Rect root{0, 0, configure.width, configure.height};
    if (intersection(target_.rootRect, root) != target_.rootRect) {
      return StreamError{StreamErrorKind::targetGone, "captured rectangle lies outside the root (BadMatch)"};
    }
    return std::nullopt;
  }
  if (configuration_.showsCursor && isCursorNotify(event, pointerCodes_)) refreshCursor(true);
  if (configuration_.showsCursor && isRawMotion(event, pointerCodes_)) pointerMoved_ = true;
  return std::nullopt;
}

void X11CaptureLoop::refreshCursor(bool imageChanged) {
  xcb_connection_t* connection = events_.get();
  if (imageChanged) cursorImage_ = fetchCursorImage(connection);
  const std::optional<RootPoint> pointer = queryPointer(connection, events_.root());
  std::optional<CursorOverlay> next;
  if (cursorImage_ && pointer) {
    next = CursorOverlay{pointer->x - cursorImage_->hotX - target_.rootRect.x,
                         pointer->y - cursorImage_->hotY - target_.rootRect.y, cursorImage_->width,
                         cursorImage_->height, cursorImage_->premultipliedArgb};
  }
  const bool moved = next.has_value() != cursor_.has_value() ||
                     (next && (next->x != cursor_->x || next->y != cursor_->y));
  if (!imageChanged && !moved) return;
  const int width = configuration_.width, height = configuration_.height;
  if (cursor_) assembler_.markChanged({coveredRect(*cursor_, width, height)});
  cursor_ = std::move(next);
  if (cursor_) assembler_.markChanged({coveredRect(*cursor_, width, height)});
}

std::optional<StreamError> X11CaptureLoop::deliverFrame(std::int64_t nowNs, const FrameSource::FrameHandler& onFrame) {
  if (pendingGrab_.empty() && !assembler_.hasChanges()) {
    pacer_.idleReported();
    onFrame(Frame{FrameStatus::idle, nowNs, nullptr, std::nullopt});
    return std::nullopt;
  }
  pacer_.grabbed(nowNs);
  const std::vector<Rect> rects =
      clippedRects(pendingGrab_, Rect{0, 0, configuration_.width, configuration_.height}, kMaxGrabRects);
  pendingGrab_.clear();
  if (!rects.empty()) {
    if (auto failure = grabber_->grab(rects, assembler_.picture())) {
      return StreamError{StreamErrorKind::failed, std::move(*failure)};
    }
    assembler_.markChanged(rects);
  }
  std::optional<FrameAssembler::Assembled> assembled = assembler_.assemble(cursor_ ? &*cursor_ : nullptr);
  if (!assembled) return std::nullopt;  // every buffer is held downstream; the changes wait for the next turn
  Frame frame{firstFrame_ ? FrameStatus::started : FrameStatus::complete, nowNs, std::move(assembled->buffer),
              std::move(assembled->changedRects)};
  firstFrame_ = false;
  qv::frametrace::mark("grabbed", nowNs);
  onFrame(frame);
  return std::nullopt;
}

}  // namespace qv::capture
