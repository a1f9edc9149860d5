#pragma once
// Which video codec a session uses for a preset and a receiver: the user's preference, the encoders this
// machine has at the preset's size, and how the receiver decodes HEVC.

#include <cstdint>
#include <optional>

#include "sender/pipeline/capture_preset.h"
#include "sender/model/capture_types.h"
#include "sender/pipeline/hardware_encoder_probe.h"

struct KXDisplayCodecDecision {
  std::uint32_t codecType = kKXCodecTypeH264;
  bool isFallback = false;
  bool operator==(const KXDisplayCodecDecision&) const = default;
};

// What the receiver says of HEVC decoding; each answer may be absent.
struct KXReceiverHEVCSupport {
  std::optional<bool> supportsHEVCDecode;
  std::optional<bool> supportsHEVCSoftwareDecode;
};

// `profile` is the receiver's display profile when one has arrived; `hints` what discovery or an earlier
// profile said. None: no codec can be used.
std::optional<KXDisplayCodecDecision> resolvedCodecDecision(KXDisplayCapturePreset preset,
                                                            KXDisplayCodecPreference preference,
                                                            const std::optional<KXReceiverHEVCSupport>& profile,
                                                            const KXReceiverHEVCSupport& hints,
                                                            KXHardwareEncoderProbe& probe);
