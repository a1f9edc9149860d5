#pragma once
// The status-bar icon's three looks, painted as images from the display symbol: idle at half opacity,
// connecting pulsing (opacity 1.0 to 0.3 in 0.9 s with ease in and out, and back, about 12 frames a
// second), connected at full opacity with a 6 × 6 green dot towards the lower right. The pulse is left out
// while paused (the menu is open) and while the desktop asks for reduced motion. Main thread.

#include <QImage>
#include <functional>
#include <optional>

#include "platform/dispatch/clock.h"
#include "sender/service/menu_bar_icon_state.h"

class KZMenuBarIconStyler {
 public:
  // Each new image of the icon.
  using Sink = std::function<void(const QImage&)>;

  static constexpr int kCanvasSize = 24;
  static constexpr int kSymbolSize = 20;
  static constexpr int kDotSize = 6;
  static constexpr double kIdleOpacity = 0.5;
  static constexpr double kPulseLowOpacity = 0.3;
  static constexpr double kPulseLegSeconds = 0.9;
  static constexpr qv::dispatch::Duration kPulseFrameInterval = std::chrono::microseconds(83'333);

  KZMenuBarIconStyler(Sink sink, qv::dispatch::Scheduler& scheduler, std::function<bool()> reduceMotion);
  ~KZMenuBarIconStyler();
  KZMenuBarIconStyler(const KZMenuBarIconStyler&) = delete;
  KZMenuBarIconStyler& operator=(const KZMenuBarIconStyler&) = delete;

  // Shows `state`; the same state again without force changes nothing (a running pulse goes on). With
  // force the look is redone and a pulse, where allowed, starts from its beginning.
  void apply(KZMenuBarIconState state, bool force);

  const std::optional<KZMenuBarIconState>& state() const { return state_; }
  bool isPaused = false;

  // The icon at `opacity`, with or without the dot; the dot's centre is the symbol's centre moved by half
  // the symbol's size less one point in each axis.
  static QImage paint(double opacity, bool dot);
  // Opacity of the pulse `seconds` after it started.
  static double pulseOpacity(double seconds);

 private:
  void stopPulse();
  void scheduleFrame();
  void showFrame();

  Sink sink_;
  qv::dispatch::Scheduler& scheduler_;
  std::function<bool()> reduceMotion_;
  std::optional<KZMenuBarIconState> state_;
  std::optional<qv::dispatch::TaskId> frameTask_;
  qv::dispatch::TimePoint pulseStart_{};
};
