#include "sender/service/configuration_diagnostics.h"

#include <algorithm>
#include <cstdio>

#include "sender/texts/plain_text.h"

namespace {

using State = KXConfigurationCheckState;
using Values = std::map<std::string, std::string>;

KXConfigurationCheck check(const char* id, State state, const char* titleKey, const char* detailKey,
                           Values values = {}) {
  return {id, state, titleKey, detailKey, std::move(values)};
}

std::string sizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " \u00D7 " + std::to_string(height);
}

KXConfigurationCheck screenRecording(const KXConfigurationDiagnosticSnapshot& s) {
  const char* title = "sender.diagnostics.screen_recording";
  if (s.hasScreenRecording) return check("screen_recording", State::passed, title, "sender.diagnostics.granted");
  return check("screen_recording", State::attention, title, "sender.diagnostics.screen_recording_missing");
}

KXConfigurationCheck localLink(const KXConfigurationDiagnosticSnapshot& s) {
  const char* title = "sender.diagnostics.local_link";
  if (!s.localInterfaceName || s.localInterfaceName->empty()) {
    const bool bridgeMissing = s.transportIsThunderbolt && !s.thunderboltBridgeAvailable;
    return check("local_link", State::attention, title,
                 bridgeMissing ? "sender.diagnostics.thunderbolt_bridge_missing" : "sender.diagnostics.local_link_missing");
  }
  Values values{{"interface", *s.localInterfaceName}};
  if (s.transportIsThunderbolt) {
    if (kxAsciiLowercased(*s.localInterfaceName).starts_with("bridge"))
      return check("local_link", State::passed, title, "sender.diagnostics.thunderbolt_link_ready", values);
    return check("local_link", State::attention, title, "sender.diagnostics.thunderbolt_link_unexpected", values);
  }
  if (s.thunderboltBridgeReachesReceiver)
    return check("local_link", State::attention, title, "sender.diagnostics.network_link_thunderbolt_available",
                 values);
  return check("local_link", State::passed, title, "sender.diagnostics.network_link_selected", values);
}

KXConfigurationCheck receiverAddress(const KXConfigurationDiagnosticSnapshot& s) {
  const char* title = "sender.diagnostics.receiver_address";
  if (!s.receiverAddress.empty())
    return check("receiver_address", State::passed, title, "sender.diagnostics.receiver_address_ready");
  return check("receiver_address", State::attention, title, "sender.diagnostics.receiver_address_missing");
}

KXConfigurationCheck receiverProfile(const KXConfigurationDiagnosticSnapshot& s) {
  if (s.requiresHEVC) {
    const char* title = "sender.diagnostics.hevc";
    if (!s.receiverSupportsHEVC)
      return check("receiver_profile", State::pending, title, "sender.diagnostics.hevc_pending");
    if (*s.receiverSupportsHEVC) return check("receiver_profile", State::passed, title, "sender.diagnostics.hevc_ready");
    return check("receiver_profile", State::attention, title, "sender.diagnostics.hevc_missing");
  }
  const char* title = "sender.diagnostics.receiver_profile";
  if (s.receiverProfileAvailable)
    return check("receiver_profile", State::passed, title, "sender.diagnostics.receiver_profile_ready");
  return check("receiver_profile", State::pending, title, "sender.diagnostics.receiver_profile_pending");
}

KXConfigurationCheck cable(const KXConfigurationDiagnosticSnapshot& s) {
  const char* title = "sender.diagnostics.cable";
  if (!s.cableRate) return check("cable", State::pending, title, "sender.diagnostics.cable_pending");
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.2f", *s.cableRate);
  return check("cable", State::passed, title, "sender.diagnostics.cable_ready", {{"rate", rate}});
}

KXConfigurationCheck pictureMode(const KXConfigurationDiagnosticSnapshot& s) {
  const char* detail = "sender.diagnostics.picture_mode_network";
  if (s.transportIsThunderbolt) {
    switch (s.thunderboltStreamMode) {
      case KZThunderboltStreamMode::standard:
        detail = "sender.diagnostics.picture_mode_standard";
        break;
      case KZThunderboltStreamMode::crispText444:
        detail = "sender.diagnostics.picture_mode_lossless";
        break;
      case KZThunderboltStreamMode::rawNV12Direct:
        detail = "sender.diagnostics.picture_mode_raw";
        break;
    }
  }
  return check("picture_mode", State::passed, "sender.diagnostics.picture_mode", detail);
}

std::optional<KXConfigurationCheck> receiverScaling(const KXConfigurationDiagnosticSnapshot& s) {
  if (!s.receiverScaling) return std::nullopt;
  const KXReceiverPanelScaling& scaling = *s.receiverScaling;
  return check("receiver_scaling", State::attention, "sender.diagnostics.receiver_scaling",
               "sender.diagnostics.receiver_scaling_resampled",
               {{"current", sizeText(scaling.logicalWidth, scaling.logicalHeight)},
                {"exact", sizeText(scaling.exactWidth, scaling.exactHeight)}});
}

std::optional<KXConfigurationCheck> panelMapping(const KXConfigurationDiagnosticSnapshot& s) {
  if (!s.streamSize || !s.panelSize) return std::nullopt;
  const KXStreamDimensions stream = *s.streamSize;
  const KXStreamDimensions panel = *s.panelSize;
  if (std::min({stream.width, stream.height, panel.width, panel.height}) < 1) return std::nullopt;
  const bool exact = stream.width == panel.width / 2 * 2 && stream.height == panel.height / 2 * 2;
  return check("panel_mapping", State::passed, "sender.diagnostics.panel_mapping",
               exact ? "sender.diagnostics.panel_mapping_exact" : "sender.diagnostics.panel_mapping_scaled",
               {{"stream", sizeText(stream.width, stream.height)}, {"panel", sizeText(panel.width, panel.height)}});
}

std::optional<KXConfigurationCheck> linkStability(const KXConfigurationDiagnosticSnapshot& s) {
  if (s.recentLinkDrops < 1 || !s.lastLinkDropKind) return std::nullopt;
  const bool unreachable = *s.lastLinkDropKind == KXLinkDropKind::peerUnreachable;
  return check("link_stability", State::attention, "sender.diagnostics.link_stability",
               unreachable ? "sender.diagnostics.link_drop_peer_unreachable"
                           : "sender.diagnostics.link_drop_interface_gone",
               {{"count", std::to_string(s.recentLinkDrops)}});
}

KXConfigurationCheck senderPermission(const char* id, const char* title, bool granted, const char* missingKey) {
  if (granted) return check(id, State::passed, title, "sender.diagnostics.granted");
  return check(id, State::attention, title, missingKey);
}

KXConfigurationCheck receiverPermission(const char* id, const char* title, std::optional<bool> granted) {
  if (!granted) return check(id, State::pending, title, "sender.diagnostics.receiver_permission_pending");
  if (*granted) return check(id, State::passed, title, "sender.diagnostics.granted");
  return check(id, State::attention, title, "sender.diagnostics.permission_missing");
}

}  // namespace

std::vector<KXConfigurationCheck> KXConfigurationDiagnostics::checks(const KXConfigurationDiagnosticSnapshot& s) {
  std::vector<KXConfigurationCheck> out{screenRecording(s), localLink(s), receiverAddress(s),
                                        receiverProfile(s), cable(s),     pictureMode(s)};
  for (auto optional : {receiverScaling(s), panelMapping(s), linkStability(s)})
    if (optional) out.push_back(std::move(*optional));
  if (s.requiresSenderInputMonitoring)
    out.push_back(senderPermission("sender_input_monitoring", "sender.diagnostics.sender_input_monitoring",
                                   s.senderInputMonitoringGranted, "sender.diagnostics.input_monitoring_missing"));
  if (s.requiresSenderAccessibility)
    out.push_back(senderPermission("sender_accessibility", "sender.diagnostics.sender_accessibility",
                                   s.senderAccessibilityGranted, "sender.diagnostics.accessibility_missing"));
  if (s.requiresReceiverInputMonitoring)
    out.push_back(receiverPermission("receiver_input_monitoring", "sender.diagnostics.receiver_input_monitoring",
                                     s.receiverInputMonitoringGranted));
  if (s.requiresReceiverAccessibility)
    out.push_back(receiverPermission("receiver_accessibility", "sender.diagnostics.receiver_accessibility",
                                     s.receiverAccessibilityGranted));
  return out;
}
