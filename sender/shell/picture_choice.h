#pragma once
// The short list of picture settings offered instead of every capture preset, with their labels (Chinese,
// and English for every other language), and the three choice lists of the automation actions with their
// fixed English names and the session setting each one selects. No Qt.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "sender/pipeline/capture_preset.h"
#include "sender/model/capture_types.h"

struct KZPictureChoice {
  KXDisplayCapturePreset preset;
  std::string_view shortChinese;
  std::string_view shortEnglish;
  std::string_view detailChinese;
  std::string_view detailEnglish;

  // The preset's raw value; two choices with one preset share it even when their labels differ.
  std::string_view id() const { return preset.rawValue(); }
  bool operator==(const KZPictureChoice& other) const {
    return preset == other.preset && shortChinese == other.shortChinese && shortEnglish == other.shortEnglish &&
           detailChinese == other.detailChinese && detailEnglish == other.detailEnglish;
  }

  static const std::array<KZPictureChoice, 6>& all();
  // The choice's short label; for a preset without a choice, its title and description joined by " · ".
  static std::string shortLabel(KXDisplayCapturePreset preset, bool isChinese);
  // The short label up to its first "(" or "（", trimmed of spaces and tabs; the whole short label when that
  // leaves nothing.
  static std::string plainLabel(KXDisplayCapturePreset preset, bool isChinese);
};

enum class KZPictureIntentChoice { retina4k, retina4_5k, native5k, native5k60, uhd4k, smooth1440 };
enum class KZDisplayModeIntentChoice { extended, mirrored };
enum class KZIMacViewIntentChoice { toggle, ownDesktop, thisMac };

// Raw values are the case names; display names are the same English text in every language.
namespace KZIntentChoices {

std::string_view rawValue(KZPictureIntentChoice choice);
std::string_view rawValue(KZDisplayModeIntentChoice choice);
std::string_view rawValue(KZIMacViewIntentChoice choice);
std::string_view displayName(KZPictureIntentChoice choice);
std::string_view displayName(KZDisplayModeIntentChoice choice);
std::string_view displayName(KZIMacViewIntentChoice choice);

// The case whose name equals the text exactly; none for any other text.
template <typename Choice>
std::optional<Choice> fromRawValue(std::string_view text);
template <>
std::optional<KZPictureIntentChoice> fromRawValue(std::string_view text);
template <>
std::optional<KZDisplayModeIntentChoice> fromRawValue(std::string_view text);
template <>
std::optional<KZIMacViewIntentChoice> fromRawValue(std::string_view text);

inline constexpr std::string_view kPictureTypeName = "Picture";
inline constexpr std::string_view kDisplayModeTypeName = "Display Mode";
inline constexpr std::string_view kIMacViewTypeName = "iMac Screen";

KXDisplayCapturePreset capturePreset(KZPictureIntentChoice choice);
KXDisplayCaptureSource captureSource(KZDisplayModeIntentChoice choice);
// Whether the receiver is to show its own desktop, given what it shows now.
bool showsOwnDesktop(KZIMacViewIntentChoice choice, bool showsOwnDesktopNow);

}  // namespace KZIntentChoices
