#pragma once
// The configuration checklist of one session: the facts gathered into a snapshot, and the fixed rules
// that turn a snapshot into checks. Pure; no Qt.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sender/link/wire/display_profile_record.h"
#include "sender/model/capture_types.h"
#include "sender/model/link_drop_kind.h"

enum class KXConfigurationCheckState { passed, attention, pending };

struct KXConfigurationCheck {
  std::string id;
  KXConfigurationCheckState state = KXConfigurationCheckState::pending;
  std::string titleKey;
  std::string detailKey;
  // Placeholder name → text for the detail.
  std::map<std::string, std::string> values;
  bool operator==(const KXConfigurationCheck&) const = default;
};

struct KXConfigurationDiagnosticSnapshot {
  bool hasScreenRecording = false;
  bool transportIsThunderbolt = false;
  std::optional<std::string> localInterfaceName;
  std::string receiverAddress;
  bool receiverProfileAvailable = false;
  std::optional<bool> receiverSupportsHEVC;
  bool requiresHEVC = false;
  std::optional<double> cableRate;
  bool requiresSenderInputMonitoring = false;
  bool senderInputMonitoringGranted = false;
  bool requiresSenderAccessibility = false;
  bool senderAccessibilityGranted = false;
  bool requiresReceiverInputMonitoring = false;
  std::optional<bool> receiverInputMonitoringGranted;
  bool requiresReceiverAccessibility = false;
  std::optional<bool> receiverAccessibilityGranted;
  bool thunderboltBridgeAvailable = false;
  bool thunderboltBridgeReachesReceiver = false;
  KZThunderboltStreamMode thunderboltStreamMode = KZThunderboltStreamMode::standard;
  std::optional<KXReceiverPanelScaling> receiverScaling;
  std::optional<KXStreamDimensions> streamSize;
  std::optional<KXStreamDimensions> panelSize;
  int recentLinkDrops = 0;
  std::optional<KXLinkDropKind> lastLinkDropKind;
};

namespace KXConfigurationDiagnostics {

// Six checks always, then the scaling, panel mapping and link stability checks when their facts are
// known, then the input permission checks the input role needs.
std::vector<KXConfigurationCheck> checks(const KXConfigurationDiagnosticSnapshot& snapshot);

}  // namespace KXConfigurationDiagnostics
