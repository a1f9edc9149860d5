#pragma once
// The short list of picture settings offered instead of every capture preset, with their labels (Chinese,
// and English for every other language). No Qt.

#include <array>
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
