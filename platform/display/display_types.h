#pragma once
// Values the display server hands out: IDs, geometry, modes, change flags and errors. No X types.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::display {

// Stable for as long as the display exists, also across a resize; 0 means no display.
using DisplayID = std::uint32_t;

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  std::int64_t right() const { return std::int64_t{origin.x} + size.width; }
  std::int64_t bottom() const { return std::int64_t{origin.y} + size.height; }
  bool operator==(const Rect&) const = default;
};

// Point size and pixel size: a HiDPI mode has two pixels per point each way.
struct DisplayMode {
  std::int32_t pointWidth = 0;
  std::int32_t pointHeight = 0;
  std::int32_t pixelWidth = 0;
  std::int32_t pixelHeight = 0;
  double refreshRate = 0;
  bool operator==(const DisplayMode&) const = default;
};

// One online display. The desktop is one X root, so a desktop point is one root pixel: `bounds` spans the
// mode's pixel size, in desktop coordinates with the main display's top-left corner at (0, 0), y down.
// `rootRect` is the same area in root coordinates, what a screen grab takes. A mirroring display has the
// bounds of the display it mirrors.
struct DisplayInfo {
  DisplayID id = 0;
  std::string name;
  Rect bounds;
  Rect rootRect;
  DisplayMode mode;
  bool isMain = false;
  bool isVirtual = false;
  DisplayID mirrorOf = 0;  // the display this one mirrors, 0 when none
  bool operator==(const DisplayInfo&) const = default;
};

// Display change summary flags, as the reconfiguration callback reports them.
enum ChangeFlag : std::uint32_t {
  kChangeBeginConfiguration = 0x1,
  kChangeMoved = 0x2,
  kChangeSetMain = 0x4,
  kChangeSetMode = 0x8,
  kChangeAdd = 0x10,
  kChangeRemove = 0x20,
  kChangeEnabled = 0x100,
  kChangeDisabled = 0x200,
  kChangeMirror = 0x400,
  kChangeUnMirror = 0x800,
  kChangeDesktopShapeChanged = 0x1000,
};
using ChangeFlags = std::uint32_t;

// 0 is success, like the result codes the callers print.
enum class DisplayError : int {
  none = 0,
  unknownDisplay,        // no display with that ID
  invalidArgument,       // a size or mode that cannot be described, a mode the display does not list
  unsupported,           // e.g. moving or mirroring a display that is not ours
  exceedsMaximumRoot,    // the desktop would not fit in the largest root the server allows
  serverUnavailable,     // the display server cannot be reached (gone, or never there)
};

std::string_view errorText(DisplayError error);

// What a virtual display is created from. Modes that do not fit in the maximum pixel size are refused.
struct VirtualDisplayDescriptor {
  std::string name;
  std::uint32_t maxPixelsWide = 0;
  std::uint32_t maxPixelsHigh = 0;
};

struct VirtualDisplayModeRequest {
  std::int32_t width = 0;   // points when the settings are HiDPI, else pixels
  std::int32_t height = 0;
  double refreshRate = 0;
};

struct VirtualDisplaySettings {
  bool hiDPI = false;
  std::vector<VirtualDisplayModeRequest> modes;  // the first is the mode the display starts in
};

}  // namespace qv::display
