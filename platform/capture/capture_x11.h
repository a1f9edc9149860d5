#pragma once
// Screen capture of a rectangle of the X root: MIT-SHM grabs driven by XDamage. A frame is taken as
// soon as something was drawn (no sooner than the minimum frame interval after the previous one), only
// the damaged rectangles are read, and each frame carries them. A static screen costs nothing: one idle
// status after the last frame, then no grab and no frame until the next damage.

#include <memory>
#include <optional>
#include <string>

#include "platform/capture/frame_source.h"

namespace qv::capture {

struct X11CaptureTarget {
  std::string display;  // e.g. ":1"; empty means $DISPLAY
  Rect rootRect;        // the captured part of the root, in root pixels
};

class X11CaptureLoop;

// The configuration's output size must equal the captured rectangle and its format must be BGRA.
// Pictures are opaque BGRA; the cursor is drawn in when `showsCursor` is set.
class X11FrameSource final : public FrameSource {
 public:
  X11FrameSource(X11CaptureTarget target, FrameSourceConfiguration configuration);
  ~X11FrameSource() override;

  std::optional<std::string> start(FrameHandler onFrame, ErrorHandler onError) override;
  void stop() override;
  const FrameSourceConfiguration& configuration() const override { return configuration_; }

 private:
  struct Running;

  X11CaptureTarget target_;
  FrameSourceConfiguration configuration_;
  std::unique_ptr<Running> running_;
};

}  // namespace qv::capture
