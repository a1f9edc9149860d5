#include "sender/shell/picture_choice.h"

#include <string>

namespace {

using Preset = KXDisplayCapturePreset;

// "（" "）" "，" are full-width; "·" is U+00B7 and "×" U+00D7.
const std::array<KZPictureChoice, 6> kChoices = {{
    {Preset::retina4k60, "Retina 4K · 60 Hz（推荐）", "Retina 4K · 60 Hz (Recommended)",
     "Retina 4K · 60 Hz（4096 × 2304，推荐）", "Retina 4K · 60 Hz (4096 × 2304 · Recommended)"},
    {Preset::retina4_5k60, "Retina 4.5K · 60 Hz（24 寸 iMac）", "Retina 4.5K · 60 Hz (24\" iMac)",
     "Retina 4.5K · 60 Hz（4480 × 2520，24 寸 iMac）", "Retina 4.5K · 60 Hz (4480 × 2520 · 24\" iMac)"},
    {Preset::native5k, "原生 5K · 48 Hz", "Native 5K · 48 Hz", "原生 5K · 48 Hz（5120 × 2880）",
     "Native 5K · 48 Hz (5120 × 2880)"},
    {Preset::native5k60Experimental, "原生 5K · 60 Hz（实验）", "Native 5K · 60 Hz (Experimental)",
     "原生 5K · 60 Hz（5120 × 2880）", "Native 5K · 60 Hz (5120 × 2880)"},
    {Preset::crisp2160p60, "UHD 4K · 60 Hz", "UHD 4K · 60 Hz", "UHD 4K · 60 Hz (3840 × 2160)",
     "UHD 4K · 60 Hz (3840 × 2160)"},
    {Preset::smooth1440p60, "1440p · 60 Hz（Wi-Fi 流畅）", "1440p · 60 Hz (Wi-Fi Friendly)",
     "1440p · 60 Hz（Wi-Fi 流畅）", "1440p · 60 Hz (Wi-Fi Friendly)"},
}};

constexpr std::string_view kFullWidthOpen = "（";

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

std::string_view trimSpacesAndTabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

const std::array<KZPictureChoice, 6>& KZPictureChoice::all() { return kChoices; }

std::string KZPictureChoice::shortLabel(KXDisplayCapturePreset preset, bool isChinese) {
  for (const KZPictureChoice& choice : kChoices)
    if (choice.preset == preset) return std::string(isChinese ? choice.shortChinese : choice.shortEnglish);
  return std::string(preset.title()) + " · " + std::string(preset.description());
}

std::string KZPictureChoice::plainLabel(KXDisplayCapturePreset preset, bool isChinese) {
  const std::string label = shortLabel(preset, isChinese);
  const std::string_view text = label;
  const std::size_t cut = std::min(text.find('('), text.find(kFullWidthOpen));
  const std::string_view plain = trimSpacesAndTabs(text.substr(0, cut));
  return plain.empty() ? label : std::string(plain);
}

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
