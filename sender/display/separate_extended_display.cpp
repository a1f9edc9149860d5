#include "sender/display/separate_extended_display.h"

KZRect kxRectOf(const qv::display::Rect& rect) {
  return {double(rect.origin.x), double(rect.origin.y), double(rect.size.width), double(rect.size.height)};
}

std::optional<KXSeparateExtendedDisplay> kxSeparateExtendedDisplay(qv::display::DisplayServer& server,
                                                                   std::uint32_t displayID) {
  const std::optional<qv::display::DisplayInfo> display = server.display(displayID);
  const std::optional<qv::display::DisplayInfo> main = server.display(server.mainDisplayID());
  if (!display || !main || display->isMain || server.isInMirrorSet(displayID)) return std::nullopt;
  const KZRect bounds = kxRectOf(display->bounds);
  const KZRect mainBounds = kxRectOf(main->bounds);
  if (KZDisplayArrangementMath::isOverlappingMainDisplay({bounds.x, bounds.y}, {bounds.width, bounds.height},
                                                         mainBounds))
    return std::nullopt;
  return KXSeparateExtendedDisplay{bounds, mainBounds};
}
