#pragma once
// The pointer as X shows it: XFixes cursor images and change notices, XI2 raw motion and QueryPointer.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::capture {

struct XCursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::uint32_t serial = 0;
  std::vector<std::uint32_t> premultipliedArgb;  // 0xAARRGGBB, row-major
};

// Event codes a connection needs to tell pointer events apart.
struct PointerEventCodes {
  std::uint8_t cursorNotify = 0;  // XFixes first event + CursorNotify
  std::uint8_t inputOpcode = 0;   // XInput major opcode (raw motion comes as a generic event)
};

// Makes XFixes usable on the connection and selects, on the root, cursor-change notices and XI2 raw
// motion of every device. An error description when an extension is missing.
std::optional<std::string> selectPointerEvents(xcb_connection_t* connection, xcb_window_t root,
                                               PointerEventCodes* codes);

bool isCursorNotify(const xcb_generic_event_t& event, const PointerEventCodes& codes);
bool isRawMotion(const xcb_generic_event_t& event, const PointerEventCodes& codes);

// The current cursor image; nullopt when the request fails.
std::optional<XCursorImage> fetchCursorImage(xcb_connection_t* connection);

struct RootPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const RootPoint&, const RootPoint&) = default;
};
// The pointer in root coordinates; nullopt when it is on another screen or the request fails.
std::optional<RootPoint> queryPointer(xcb_connection_t* connection, xcb_window_t root);

}  // namespace qv::capture
