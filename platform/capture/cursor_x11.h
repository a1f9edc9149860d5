#pragma once
// The X pointer: images from XFixes (fetched again on every DisplayCursorNotify), positions from
// QueryPointer, re-read on every XI2 raw motion. Injected (XTEST) motion counts like any other: the
// receiver must see the pointer wherever it goes.

#include <memory>
#include <optional>
#include <string>

#include "platform/capture/cursor_source.h"

namespace qv::capture {

class X11CursorSource final : public CursorSource {
 public:
  explicit X11CursorSource(std::string display);  // e.g. ":1"; empty means $DISPLAY
  ~X11CursorSource() override;

  std::optional<std::string> start(PositionHandler onPosition, ImageHandler onImage, ErrorHandler onError) override;
  void stop() override;
  std::optional<PointerPosition> pointerPosition() override;
  std::optional<CursorImage> cursorImage() override;

 private:
  struct Running;

  std::string display_;
  std::unique_ptr<Running> running_;
};

}  // namespace qv::capture
