#pragma once
// The display-configuration transactions of a session: the virtual display beside the main display as a
// desktop of its own (with the main display's pre-connect mode put back), or mirroring the main display.
// Each blocks for at most about 2 s of main-loop time, retrying a failed transaction every 0.1 s.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/display/display_server.h"
#include "sender/display/display_arrangement_math.h"
#include "sender/pipeline/capture_preset.h"

// A stored arrangement: an offset from the main display's origin, or an absolute origin.
struct KXSavedExtendedDisplayArrangement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool isOffset = true;
};

struct KXExtendedDesktopRequest {
  std::uint32_t virtualDisplayID = 0;
  std::uint32_t preConnectMainDisplayID = 0;
  std::optional<qv::display::DisplayMode> preConnectMainDisplayMode;
  std::optional<KZPoint> offset;
  KZDisplayRelativePlacement placement = KZDisplayRelativePlacement::right;
  std::optional<KXSavedExtendedDisplayArrangement> saved;
  KXDisplayCapturePreset preset = KXDisplayCapturePreset::standard1440p;
};

struct KXExtendedDesktopResult {
  bool configured = false;
  // The side the display ended on, when a transaction was committed.
  std::optional<KZDisplayRelativePlacement> placement;
};

// The same mode, refresh rates within half a hertz.
bool kxSameDisplayMode(const qv::display::DisplayMode& a, const qv::display::DisplayMode& b);

class KXDesktopConfiguration {
 public:
  using RunMainLoop = std::function<void(double seconds)>;

  KXDesktopConfiguration(qv::display::DisplayServer& server, RunMainLoop runMainLoop);

  KXExtendedDesktopResult configureExtendedDesktop(const KXExtendedDesktopRequest& request);
  // Whether the virtual display already stands where configureExtendedDesktop would put it: in no mirror
  // set, beside a main display at the origin that is in its pre-connect mode.
  bool extendedDesktopInPlace(const KXExtendedDesktopRequest& request) const;
  bool configureDesktopMirror(std::uint32_t virtualDisplayID);

  // The desktop size a preset's virtual display has before its bounds are known.
  static KZSize logicalDesktopSize(KXDisplayCapturePreset preset);

 private:
  enum class Attempt { committed, failed, cannotBegin };
  Attempt extendOnce(const KXExtendedDesktopRequest& request, KXExtendedDesktopResult& result);
  // Where the request puts the virtual display, of `size`, beside `main`.
  static KZIntegerOrigin extendedTarget(const KXExtendedDesktopRequest& request, const qv::display::DisplayInfo& main,
                                        KZSize size);
  KZSize virtualDisplaySize(const KXExtendedDesktopRequest& request) const;

  qv::display::DisplayServer& server_;
  RunMainLoop runMainLoop_;
};
