#include "sender/service/service_settings.h"

#include "sender/service/menu_bar_icon_preference.h"

namespace keys = kx_settings_keys;

namespace {

// A Boolean when one is stored; `fallback` for an absent key or a value of another type.
bool strictBoolean(const qv::defaults::Domain& defaults, const char* key, bool fallback) {
  return defaults.boolean(key).value_or(fallback);
}

}  // namespace

KXServiceSettings KXServiceSettings::load(const qv::defaults::Domain& defaults,
                                          const std::vector<std::string>& preferredLanguages) {
  KXServiceSettings settings;
  const auto stored = defaults.string(std::string(kLanguageDefaultsKey));
  const auto language = stored ? KXDisplaySenderLanguage::fromRawValue(*stored) : std::nullopt;
  settings.language = language ? *language : KXDisplaySenderLanguage::preferred(preferredLanguages);
  settings.showsMenuBarIcon = KXMenuBarIconPreference::load(defaults);
  settings.largeCursor = strictBoolean(defaults, keys::kLargeCursor, false);
  settings.preventDisplaySleep = defaults.boolValue(keys::kPreventDisplaySleep, true);
  settings.autoRestartOnWake = defaults.boolValue(keys::kAutoRestartOnWake, true);
  settings.allowReceiverConnectTrigger = defaults.boolValue(keys::kAllowReceiverConnectTrigger, true);
  settings.verboseDisplayLogging = strictBoolean(defaults, keys::kVerboseDisplayLogging, false);
  settings.audioEnabled = strictBoolean(defaults, keys::kAudioEnabled, true);
  settings.brightnessKeysAdjustIMac = strictBoolean(defaults, keys::kBrightnessKeysEnabled, true);
  return settings;
}
