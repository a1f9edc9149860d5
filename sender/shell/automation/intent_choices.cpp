#include "sender/shell/automation/intent_choices.h"

#include <array>

namespace {

using Preset = KXDisplayCapturePreset;

// An intent choice: its raw value, its English display name and what it sets.
template <typename Value>
struct IntentRow {
  std::string_view rawValue, displayName;
  Value value;
};
struct NothingSet {};

constexpr std::array<IntentRow<Preset>, 6> kPictureIntents = {{
    {"retina4k", "Retina 4K · 60 Hz", Preset::retina4k60},
    {"retina4_5k", "Retina 4.5K · 60 Hz", Preset::retina4_5k60},
    {"native5k", "Native 5K · 48 Hz", Preset::native5k},
    {"native5k60", "Native 5K · 60 Hz (Experimental)", Preset::native5k60Experimental},
    {"uhd4k", "UHD 4K · 60 Hz", Preset::crisp2160p60},
    {"smooth1440", "1440p · 60 Hz", Preset::smooth1440p60},
}};

constexpr std::array<IntentRow<KXDisplayCaptureSource>, 2> kDisplayModeIntents = {{
    {"extended", "Extended Display", KXDisplayCaptureSource::extendedDesktop},
    {"mirrored", "Mirror This Mac", KXDisplayCaptureSource::desktopMirror},
}};

// The view choice's effect depends on what is shown now: showsOwnDesktop() below.
constexpr std::array<IntentRow<NothingSet>, 3> kIMacViewIntents = {{
    {"toggle", "Switch", {}},
    {"ownDesktop", "The iMac’s Own Desktop", {}},
    {"thisMac", "This Mac", {}},
}};

template <typename Choice, typename Rows>
std::optional<Choice> lookup(const Rows& rows, std::string_view text) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].rawValue == text) return static_cast<Choice>(i);
  return std::nullopt;
}

}  // namespace

namespace KZIntentChoices {

std::string_view rawValue(KZPictureIntentChoice c) { return kPictureIntents[static_cast<std::size_t>(c)].rawValue; }
std::string_view rawValue(KZDisplayModeIntentChoice c) {
  return kDisplayModeIntents[static_cast<std::size_t>(c)].rawValue;
}
std::string_view rawValue(KZIMacViewIntentChoice c) { return kIMacViewIntents[static_cast<std::size_t>(c)].rawValue; }
std::string_view displayName(KZPictureIntentChoice c) {
  return kPictureIntents[static_cast<std::size_t>(c)].displayName;
}
std::string_view displayName(KZDisplayModeIntentChoice c) {
  return kDisplayModeIntents[static_cast<std::size_t>(c)].displayName;
}
std::string_view displayName(KZIMacViewIntentChoice c) {
  return kIMacViewIntents[static_cast<std::size_t>(c)].displayName;
}

template <>
std::optional<KZPictureIntentChoice> fromRawValue(std::string_view text) {
  return lookup<KZPictureIntentChoice>(kPictureIntents, text);
}
template <>
std::optional<KZDisplayModeIntentChoice> fromRawValue(std::string_view text) {
  return lookup<KZDisplayModeIntentChoice>(kDisplayModeIntents, text);
}
template <>
std::optional<KZIMacViewIntentChoice> fromRawValue(std::string_view text) {
  return lookup<KZIMacViewIntentChoice>(kIMacViewIntents, text);
}

KXDisplayCapturePreset capturePreset(KZPictureIntentChoice c) {
  return kPictureIntents[static_cast<std::size_t>(c)].value;
}

KXDisplayCaptureSource captureSource(KZDisplayModeIntentChoice c) {
  return kDisplayModeIntents[static_cast<std::size_t>(c)].value;
}

bool showsOwnDesktop(KZIMacViewIntentChoice choice, bool showsOwnDesktopNow) {
  switch (choice) {
    case KZIMacViewIntentChoice::toggle:
      return !showsOwnDesktopNow;
    case KZIMacViewIntentChoice::ownDesktop:
      return true;
    case KZIMacViewIntentChoice::thisMac:
      return false;
  }
  return showsOwnDesktopNow;
}

}  // namespace KZIntentChoices
