#pragma once
// The sender's application-wide settings as stored in the user defaults, with the reads the settings
// table asks for: converting Boolean reads for some keys, strict ones for others.

#include <string>
#include <vector>

#include "platform/defaults/defaults.h"
#include "sender/texts/display_sender_language.h"

namespace kx_settings_keys {
inline constexpr const char* kShowsMenuBarIcon = "qm.kxdisplaysender.showsMenuBarIcon";
inline constexpr const char* kLargeCursor = "qm.kxdisplaysender.largeCursor";
inline constexpr const char* kPreventDisplaySleep = "qm.kxdisplaysender.preventDisplaySleep";
inline constexpr const char* kAutoRestartOnWake = "qm.kxdisplaysender.autoRestartOnWake";
inline constexpr const char* kAllowReceiverConnectTrigger = "qm.kxdisplaysender.allowReceiverConnectTrigger";
inline constexpr const char* kVerboseDisplayLogging = "qm.kxdisplaysender.verboseDisplayLogging";
inline constexpr const char* kAudioEnabled = "qm.kxdisplaysender.audioEnabled";
inline constexpr const char* kBrightnessKeysEnabled = "quorvastine.brightnessKeys.enabled";
}  // namespace kx_settings_keys

struct KXServiceSettings {
  KXDisplaySenderLanguage language = KXDisplaySenderLanguage::english;
  bool showsMenuBarIcon = true;
  bool largeCursor = false;
  bool preventDisplaySleep = true;
  bool autoRestartOnWake = true;
  bool allowReceiverConnectTrigger = true;
  bool verboseDisplayLogging = false;
  bool audioEnabled = true;
  bool brightnessKeysAdjustIMac = true;

  bool operator==(const KXServiceSettings&) const = default;

  // The stored settings; the language from `preferredLanguages` when none of the seven is stored.
  static KXServiceSettings load(const qv::defaults::Domain& defaults, const std::vector<std::string>& preferredLanguages);
};
