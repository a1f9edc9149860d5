#pragma once
// The rules both backends follow, as pure functions over one list of displays in root coordinates:
// which display is main, how desktop coordinates relate to the root, what a transaction may change and
// how large the root must be.

#include <string>
#include <vector>

#include "platform/display/display_server.h"

namespace qv::display {

// A monitor reports no refresh rate; the machine's own displays are taken to run at the usual one.
inline constexpr double kFixedDisplayRefreshRate = 60.0;

// The one mode of a display that is not ours: its size, one pixel per point.
DisplayMode fixedMode(Size size);

struct DisplayEntry {
  DisplayID id = 0;
  std::string name;
  Rect rootRect;  // for a mirroring display: where it stood before, used by nothing until it leaves the set
  DisplayMode mode;
  std::vector<DisplayMode> modes;
  bool primary = false;
  bool isVirtual = false;  // ours: only these may move, change mode or mirror
  DisplayID mirrorOf = 0;
};

// Main first, then the others in list order; desktop coordinates relative to the main display.
std::vector<DisplayInfo> describeDesktop(const std::vector<DisplayEntry>& entries);

// Of the displays that mirror nothing: the primary one, else the one at the root's origin, else the first
// that is not ours, else the first; 0 when none.
DisplayID mainOf(const std::vector<DisplayEntry>& entries);

// Where a display goes to stand right of everything shown: top-aligned with the desktop's extent.
Point rightOfDesktop(const std::vector<DisplayEntry>& entries);

// Applies a transaction to `entries`, or leaves them untouched and returns why not.
DisplayError planChanges(std::vector<DisplayEntry>& entries, const ConfigurationChanges& changes);

// The modes a virtual display offers for `settings`; empty when one cannot be described within the
// descriptor's pixel maxima.
std::vector<DisplayMode> virtualModes(const VirtualDisplaySettings& settings, const VirtualDisplayDescriptor& descriptor);

// The root needed to show every display, never below `floor`; exceedsMaximumRoot past `maximum`.
DisplayError fitRoot(const std::vector<DisplayEntry>& entries, Size floor, Size maximum, Size* root);

}  // namespace qv::display
