#include "capture_preset.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "sender/pipeline/video_queue_budget.h"
#include "sender/texts/localization_store.h"

namespace {

struct PresetRow {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  int frameRate;
  int width;
  int height;
  int keyFrameInterval;
  int keyFrameIntervalDuration;
  std::int64_t averageBitRate;
  int queueDepth;
  std::string_view titleKey;
};

constexpr std::array<PresetRow, 10> kRows = {{
    {"standard1080p", "Full HD", "1920 × 1080", 30, 1920, 1080, 60, 2, 20000000, 3, "sender.profile.full_hd"},
    {"smooth1080p60", "Full HD 60", "1920 × 1080 @ 60", 60, 1920, 1080, 60, 1, 30000000, 5,
     "sender.profile.full_hd_60"},
    {"standard1440p", "Standard", "2560 × 1440", 30, 2560, 1440, 60, 2, 36000000, 3, "sender.profile.standard"},
    {"smooth1440p60", "Smooth", "2560 × 1440 @ 60", 60, 2560, 1440, 60, 1, 52000000, 5, "sender.profile.smooth"},
    {"smooth1800p60", "Smooth+", "3200 × 1800 @ 60", 60, 3200, 1800, 60, 1, 78000000, 5,
     "sender.profile.smooth_plus"},
    {"crisp2160p60", "Crisp", "3840 × 2160 @ 60", 60, 3840, 2160, 60, 1, 105000000, 5, "sender.profile.crisp"},
    {"retina4k60", "Retina 4K", "4096 × 2304 @ 60", 60, 4096, 2304, 60, 1, 120000000, 5,
     "sender.profile.retina_4k"},
    {"retina4_5k60", "Retina 4.5K", "4480 × 2520 @ 60", 60, 4480, 2520, 60, 1, 130000000, 5,
     "sender.profile.retina_4_5k"},
    {"native5k", "5K", "5120 × 2880 @ 48", 48, 5120, 2880, 48, 1, 120000000, 5, "sender.profile.native_5k"},
    {"native5k60Experimental", "5K 60 Experimental", "5120 × 2880 @ 60", 60, 5120, 2880, 240, 4, 150000000, 5,
     "sender.profile.native_5k_60_experimental"},
}};

// A decimal integer with an optional sign; anything else (absent, empty, trailing text) gives the default.
int environmentLimit(const char* name, int fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  std::string_view view(text);
  if (view.front() == '+') view.remove_prefix(1);
  int value = 0;
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size() || view.empty()) return fallback;
  return value;
}

int clampedEnvironmentLimit(const char* name, int fallback) {
  return KXVideoQueueBudget::clampedLimit(environmentLimit(name, fallback));
}

int evenOrTwo(int side) {
  const int even = side & ~1;
  return even == 0 ? 2 : even;
}

}  // namespace

std::optional<KXDisplayCapturePreset> KXDisplayCapturePreset::fromRawValue(std::string_view rawValue) {
  for (auto preset : allCases()) {
    if (preset.rawValue() == rawValue) return preset;
  }
  return std::nullopt;
}

const std::array<KXDisplayCapturePreset, 10>& KXDisplayCapturePreset::allCases() {
  static const std::array<KXDisplayCapturePreset, 10> all = {
      standard1080p, smooth1080p60, standard1440p, smooth1440p60, smooth1800p60,
      crisp2160p60,  retina4k60,    retina4_5k60,  native5k,      native5k60Experimental};
  return all;
}

std::string_view KXDisplayCapturePreset::rawValue() const { return kRows[value_].name; }
std::string_view KXDisplayCapturePreset::title() const { return kRows[value_].title; }
std::string_view KXDisplayCapturePreset::description() const { return kRows[value_].description; }
int KXDisplayCapturePreset::frameRate() const { return kRows[value_].frameRate; }
KXStreamDimensions KXDisplayCapturePreset::streamSize() const { return {kRows[value_].width, kRows[value_].height}; }
int KXDisplayCapturePreset::keyFrameInterval() const { return kRows[value_].keyFrameInterval; }
int KXDisplayCapturePreset::keyFrameIntervalDuration() const { return kRows[value_].keyFrameIntervalDuration; }
std::int64_t KXDisplayCapturePreset::averageBitRate() const { return kRows[value_].averageBitRate; }
std::int64_t KXDisplayCapturePreset::minimumBitRate() const {
  return std::max<std::int64_t>(4000000, averageBitRate() / 6);
}
std::string KXDisplayCapturePreset::renderMatchedDesktopDescription() const {
  return std::to_string(kRows[value_].width / 2) + " × " + std::to_string(kRows[value_].height / 2);
}

int KXDisplayCapturePreset::queueDepth() const { return clampedEnvironmentLimit("QD", kRows[value_].queueDepth); }
int KXDisplayCapturePreset::maxPendingVideoPackets() { return clampedEnvironmentLimit("MPVP", 2); }
int KXDisplayCapturePreset::maxInFlightEncodeFrames() { return clampedEnvironmentLimit("MIFEF", 2); }

std::string KXDisplayCapturePreset::title(KXDisplaySenderLanguage language) const {
  return KXLocalizationStore::shared().string(std::string(kRows[value_].titleKey), language);
}

std::string KXDisplayCapturePreset::description(KXStreamDimensions dims) const {
  if (dims == streamSize()) return std::string(description());
  return std::to_string(dims.width) + " × " + std::to_string(dims.height) + " @ " + std::to_string(frameRate());
}

KXStreamDimensions KXDisplayCapturePreset::resolvedStreamDimensions(int panelWidth, int panelHeight,
                                                                    KXDisplayCaptureSource source) const {
  const KXStreamDimensions box = streamSize();
  if (source != KXDisplayCaptureSource::extendedDesktop || panelWidth <= 0 || panelHeight <= 0) return box;
  if (panelWidth <= box.width && panelHeight <= box.height) return {evenOrTwo(panelWidth), evenOrTwo(panelHeight)};
  const double scale = std::min(static_cast<double>(box.width) / panelWidth,
                                static_cast<double>(box.height) / panelHeight);
  auto side = [scale](int panelSide) {
    const int scaled = static_cast<int>(std::round(scale * panelSide));
    return scaled < 3 ? 2 : (scaled & ~1);
  };
  return {side(panelWidth), side(panelHeight)};
}

std::optional<KXVirtualDisplayModeSize> KXDisplayCapturePreset::virtualDisplayModeOverride(
    const KXReceiverPanel& panel, KXDisplayCaptureSource source, bool matchRenderToStream) const {
  if ((value_ == standard1080p || value_ == smooth1080p60) && !panel.hiDPI) return KXVirtualDisplayModeSize{1920, 1080, false};
  if (!matchRenderToStream || source != KXDisplayCaptureSource::extendedDesktop) return std::nullopt;
  const KXStreamDimensions d =
      resolvedStreamDimensions(panel.panelWidth, panel.panelHeight, KXDisplayCaptureSource::extendedDesktop);
  if (panel.panelIsNonRetina) return KXVirtualDisplayModeSize{d.width, d.height, false};
  // The HiDPI backing store is twice the mode, so it equals the stream size.
  return KXVirtualDisplayModeSize{std::max(1, d.width / 2), std::max(1, d.height / 2), true};
}
