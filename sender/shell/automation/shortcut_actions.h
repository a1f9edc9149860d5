#pragma once
// The seven automation actions on a receiver session, as the D-Bus interface offers them. Each resolves
// its session first (KZShortcutTargets) and throws KZShortcutError. Main thread.

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "sender/shell/automation/intent_choices.h"

class KXDisplaySenderService;

struct KZStatusAnswer {
  bool connected = false;
  std::string statusLine;
};

class KZShortcutActions {
 public:
  KZShortcutActions() = delete;

  static constexpr double kDefaultBrightnessPercent = 70;

  using IMac = std::optional<std::string>;
  static QCoro::Task<KZStatusAnswer> connect(KXDisplaySenderService& service, IMac imac);
  // Without an iMac every session stops, also when none exists.
  static void disconnect(KXDisplaySenderService& service, const IMac& imac);
  static KZStatusAnswer status(KXDisplaySenderService& service, const IMac& imac);
  static void setPicture(KXDisplaySenderService& service, KZPictureIntentChoice picture, const IMac& imac);
  static void setDisplayMode(KXDisplaySenderService& service, KZDisplayModeIntentChoice mode, const IMac& imac);
  // `percent` is clamped into 0...100; it must be a number.
  static void setBrightness(KXDisplaySenderService& service, double percent, const IMac& imac);
  static void switchScreen(KXDisplaySenderService& service, KZIMacViewIntentChoice view, const IMac& imac);
};
