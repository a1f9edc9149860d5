#pragma once
// The capture thread's work: wait for damage or pointer events on the event connection, grab what
// changed on the grab connection, and hand out complete frames.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/capture_x11.h"
#include "platform/capture/cursor_overlay.h"
#include "platform/capture/frame_assembler.h"
#include "platform/capture/grab_pacer.h"
#include "platform/capture/shm_grabber.h"
#include "platform/capture/x11_damage.h"
#include "platform/capture/x11_pointer.h"
#include "platform/x11/connection.h"
#include "platform/x11/event_thread.h"

namespace qv::capture {

class X11CaptureLoop {
 public:
  // Opens both connections and checks the target; nullptr with `error` filled on failure.
  static std::unique_ptr<X11CaptureLoop> open(const X11CaptureTarget& target,
                                              const FrameSourceConfiguration& configuration, std::string* error);

  // Delivers frames until `thread` is asked to stop or a failure, which goes to `onError` once before
  // the call returns.
  void run(const FrameSource::FrameHandler& onFrame, const FrameSource::ErrorHandler& onError,
           const x11::EventThread& thread);
  // The connections the loop reads from, for the thread that runs it.
  std::vector<xcb_connection_t*> connections() const { return {events_.get(), grabber_->connection()}; }

 private:
  X11CaptureLoop(x11::Connection events, RootDamage damage, std::unique_ptr<ShmGrabber> grabber,
                 const X11CaptureTarget& target, const FrameSourceConfiguration& configuration);

  std::optional<StreamError> drainEvents();
  std::optional<StreamError> handleEvent(const xcb_generic_event_t& event);
  void refreshCursor(bool imageChanged);
  std::optional<StreamError> deliverFrame(std::int64_t nowNs, const FrameSource::FrameHandler& onFrame);

  x11::Connection events_;
  RootDamage damage_;
  std::unique_ptr<ShmGrabber> grabber_;
  X11CaptureTarget target_;
  FrameSourceConfiguration configuration_;
  FrameAssembler assembler_;
  PointerEventCodes pointerCodes_;
  std::optional<XCursorImage> cursorImage_;
  std::optional<CursorOverlay> cursor_;
  bool pointerMoved_ = false;  // raw motion seen in this drain
  std::vector<Rect> pendingGrab_;  // picture coordinates
  bool firstFrame_ = true;
  GrabPacer pacer_;
};

}  // namespace qv::capture
