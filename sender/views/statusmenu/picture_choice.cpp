#include "sender/views/statusmenu/picture_choice.h"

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
