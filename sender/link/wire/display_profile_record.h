#pragma once
// The receiver's panel and capabilities (packet 0x11), and the two rules the sender derives from it.

#include <cstdint>
#include <optional>
#include <string>

#include "sender/link/wire/monitor_packet_type.h"

// Sizes of a receiver that runs a scaled (resampled) mode.
struct KXReceiverPanelScaling {
  std::int64_t logicalWidth = 0;
  std::int64_t logicalHeight = 0;
  std::int64_t exactWidth = 0;
  std::int64_t exactHeight = 0;

  bool operator==(const KXReceiverPanelScaling&) const = default;
};

struct KXMonitorDisplayProfile {
  static constexpr KXMonitorPacketType packetType = KXMonitorPacketType::displayProfile;

  std::string receiverName{};
  std::int64_t panelWidth = 0;
  std::int64_t panelHeight = 0;
  std::int64_t modeWidth = 0;
  std::int64_t modeHeight = 0;
  double refreshRate = 0;
  bool hiDPI = false;
  std::int64_t captureWidth = 0;
  std::int64_t captureHeight = 0;
  std::optional<bool> supportsHEVCDecode{};
  std::optional<bool> supportsHEVCSoftwareDecode{};
  std::optional<bool> supportsRawNV12{};
  std::optional<bool> inputMonitoringTrusted{};
  std::optional<bool> accessibilityTrusted{};
  std::optional<bool> supportsNightShift{};
  std::optional<bool> supportsTrueTone{};
  std::optional<bool> supportsMicRelay{};
  std::optional<bool> supportsCameraRelay{};
  std::optional<bool> supportsOwnDesktop{};
  // The receiver sends these six together, for the mode it currently runs.
  std::optional<std::int64_t> logicalWidth{};
  std::optional<std::int64_t> logicalHeight{};
  std::optional<std::int64_t> backingWidth{};
  std::optional<std::int64_t> backingHeight{};
  std::optional<std::int64_t> exactModeWidth{};
  std::optional<std::int64_t> exactModeHeight{};

  // Whether the receiver's panel has one pixel per point; only panels up to 2560 pixels wide qualify.
  bool panelIsNonRetina() const;
  // The scaling of a receiver that runs a resampled mode; none when it runs the panel's own mode.
  std::optional<KXReceiverPanelScaling> resampledPanelScaling() const;

  bool operator==(const KXMonitorDisplayProfile&) const = default;
};
