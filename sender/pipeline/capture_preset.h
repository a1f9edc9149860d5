#pragma once
// The ten capture presets and their fixed per-preset values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sender/model/capture_types.h"
#include "sender/texts/display_sender_language.h"

class KXDisplayCapturePreset {
 public:
  enum Value : int {
    standard1080p,
    smooth1080p60,
    standard1440p,
    smooth1440p60,
    smooth1800p60,
    crisp2160p60,
    retina4k60,
    retina4_5k60,
    native5k,
    native5k60Experimental,
  };

  constexpr KXDisplayCapturePreset(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  static std::optional<KXDisplayCapturePreset> fromRawValue(std::string_view rawValue);
  static const std::array<KXDisplayCapturePreset, 10>& allCases();

  std::string_view rawValue() const;
  std::string_view id() const { return rawValue(); }
  std::string_view title() const;        // fixed English title
  std::string_view description() const;  // fixed English size text
  int frameRate() const;
  KXStreamDimensions streamSize() const;
  int keyFrameInterval() const;
  int keyFrameIntervalDuration() const;
  std::int64_t averageBitRate() const;
  std::int64_t minimumBitRate() const;
  std::string renderMatchedDesktopDescription() const;

  // Limits that the environment may override ("QD", "MPVP", "MIFEF"), read at each call and kept within
  // 1…64 (a zero or negative limit would stall the stream, a huge one defeats the budget).
  int queueDepth() const;
  static int maxPendingVideoPackets();
  static int maxInFlightEncodeFrames();

  // The localised title from the string store.
  std::string title(KXDisplaySenderLanguage language) const;
  // The status text of a stream size: the fixed description for the preset's own size, else "w × h @ fps".
  std::string description(KXStreamDimensions dims) const;
  KXStreamDimensions resolvedStreamDimensions(int panelWidth, int panelHeight, KXDisplayCaptureSource source) const;
  // The mode the virtual display must use for this preset, or none when the display's own choice stands.
  std::optional<KXVirtualDisplayModeSize> virtualDisplayModeOverride(const KXReceiverPanel& panel,
                                                                     KXDisplayCaptureSource source,
                                                                     bool matchRenderToStream) const;

 private:
  Value value_;
};
