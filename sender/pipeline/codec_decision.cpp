#include "codec_decision.h"

namespace {

// The presets up to smooth1800p60 prefer HEVC only as an equal; above they report H.264 as a fallback.
constexpr int kLastSmallPreset = KXDisplayCapturePreset::smooth1800p60;

}  // namespace

std::optional<KXDisplayCodecDecision> resolvedCodecDecision(KXDisplayCapturePreset preset,
                                                            KXDisplayCodecPreference preference,
                                                            const std::optional<KXReceiverHEVCSupport>& profile,
                                                            const KXReceiverHEVCSupport& hints,
                                                            KXHardwareEncoderProbe& probe) {
  // Always the preset's own size: the probe's cache is keyed by it, whatever the panel.
  const KXStreamDimensions size = preset.streamSize();
  const bool h264 = probe.supports(kKXCodecTypeH264, size.width, size.height);
  const bool hevc = probe.supports(kKXCodecTypeHEVC, size.width, size.height);
  const std::optional<bool> reportedDecode =
      profile && profile->supportsHEVCDecode ? profile->supportsHEVCDecode : hints.supportsHEVCDecode;
  const bool decodesInHardware = reportedDecode.value_or(false);
  const bool decodesInSoftware =
      (profile ? profile->supportsHEVCSoftwareDecode : hints.supportsHEVCSoftwareDecode).value_or(false);
  const bool hevcUsable = decodesInHardware && hevc;

  const KXDisplayCodecDecision avc{kKXCodecTypeH264, false};
  const KXDisplayCodecDecision avcFallback{kKXCodecTypeH264, true};
  const KXDisplayCodecDecision hvc{kKXCodecTypeHEVC, false};
  const KXDisplayCodecDecision hvcFallback{kKXCodecTypeHEVC, true};

  if (preference == KXDisplayCodecPreference::h264) {
    if (h264) return avc;
    if (hevcUsable) return hvcFallback;
  } else if (preference == KXDisplayCodecPreference::automatic && preset <= kLastSmallPreset) {
    if (hevcUsable) return hvc;
    if (h264) return avc;
  } else {
    if (hevcUsable) return hvc;
    if (h264) return avcFallback;
  }
  if (hevc && decodesInSoftware) return hvcFallback;
  return std::nullopt;
}
