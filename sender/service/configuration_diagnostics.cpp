#include "sender/service/configuration_diagnostics.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

using State = KXConfigurationCheckState;

constexpr const char* kPrefix = "sender.diagnostics.";

std::string key(const char* name) { return std::string(kPrefix) + name; }

KXConfigurationCheck check(const char* id, State state, const char* title, const char* detail,
                           std::map<std::string, std::string> values = {}) {
  return {id, state, key(title), key(detail), std::move(values)};
}

std::string sizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " \u00D7 " + std::to_string(height);
}

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

KXConfigurationCheck screenRecording(const KXConfigurationDiagnosticSnapshot& s) {
  if (s.hasScreenRecording) return check("screen_recording", State::passed, "screen_recording", "granted");
  return check("screen_recording", State::attention, "screen_recording", "screen_recording_missing");
}

KXConfigurationCheck localLink(const KXConfigurationDiagnosticSnapshot& s) {
  const char* id = "local_link";
  if (!s.localInterfaceName || s.localInterfaceName->empty()) {
    const bool bridgeMissing = s.transportIsThunderbolt && !s.thunderboltBridgeAvailable;
    return check(id, State::attention, id, bridgeMissing ? "thunderbolt_bridge_missing" : "local_link_missing");
  }
  std::map<std::string, std::string> values{{"interface", *s.localInterfaceName}};
  if (s.transportIsThunderbolt) {
    if (lowercase(*s.localInterfaceName).starts_with("bridge"))
      return check(id, State::passed, id, "thunderbolt_link_ready", values);
    return check(id, State::attention, id, "thunderbolt_link_unexpected", values);
  }
  if (s.thunderboltBridgeReachesReceiver)
    return check(id, State::attention, id, "network_link_thunderbolt_available", values);
  return check(id, State::passed, id, "network_link_selected", values);
}

KXConfigurationCheck receiverAddress(const KXConfigurationDiagnosticSnapshot& s) {
  if (!s.receiverAddress.empty())
    return check("receiver_address", State::passed, "receiver_address", "receiver_address_ready");
  return check("receiver_address", State::attention, "receiver_address", "receiver_address_missing");
}

KXConfigurationCheck receiverProfile(const KXConfigurationDiagnosticSnapshot& s) {
  const char* id = "receiver_profile";
  if (s.requiresHEVC) {
    if (!s.receiverSupportsHEVC) return check(id, State::pending, "hevc", "hevc_pending");
    if (*s.receiverSupportsHEVC) return check(id, State::passed, "hevc", "hevc_ready");
    return check(id, State::attention, "hevc", "hevc_missing");
  }
  if (s.receiverProfileAvailable) return check(id, State::passed, id, "receiver_profile_ready");
  return check(id, State::pending, id, "receiver_profile_pending");
}

KXConfigurationCheck cable(const KXConfigurationDiagnosticSnapshot& s) {
  if (!s.cableRate) return check("cable", State::pending, "cable", "cable_pending");
  char rate[64];
  std::snprintf(rate, sizeof rate, "%.2f", *s.cableRate);
  return check("cable", State::passed, "cable", "cable_ready", {{"rate", rate}});
}

KXConfigurationCheck pictureMode(const KXConfigurationDiagnosticSnapshot& s) {
  const char* detail = "picture_mode_network";
  if (s.transportIsThunderbolt) {
    switch (s.thunderboltStreamMode) {
      case KZThunderboltStreamMode::standard:
        detail = "picture_mode_standard";
        break;
      case KZThunderboltStreamMode::crispText444:
        detail = "picture_mode_lossless";
        break;
      case KZThunderboltStreamMode::rawNV12Direct:
        detail = "picture_mode_raw";
        break;
    }
  }
  return check("picture_mode", State::passed, "picture_mode", detail);
}

std::optional<KXConfigurationCheck> panelMapping(const KXConfigurationDiagnosticSnapshot& s) {
  if (!s.streamSize || !s.panelSize) return std::nullopt;
  const KXStreamDimensions stream = *s.streamSize;
  const KXStreamDimensions panel = *s.panelSize;
  if (std::min({stream.width, stream.height, panel.width, panel.height}) < 1) return std::nullopt;
  const bool exact = stream.width == panel.width / 2 * 2 && stream.height == panel.height / 2 * 2;
  return check("panel_mapping", State::passed, "panel_mapping", exact ? "panel_mapping_exact" : "panel_mapping_scaled",
               {{"stream", sizeText(stream.width, stream.height)}, {"panel", sizeText(panel.width, panel.height)}});
}

KXConfigurationCheck receiverPermission(const char* id, std::optional<bool> granted) {
  if (!granted) return check(id, State::pending, id, "receiver_permission_pending");
  if (*granted) return check(id, State::passed, id, "granted");
  return check(id, State::attention, id, "permission_missing");
}

}  // namespace

std::vector<KXConfigurationCheck> KXConfigurationDiagnostics::checks(const KXConfigurationDiagnosticSnapshot& s) {
  std::vector<KXConfigurationCheck> out{screenRecording(s), localLink(s),  receiverAddress(s),
                                        receiverProfile(s), cable(s),      pictureMode(s)};
  if (const auto& scaling = s.receiverScaling) {
    out.push_back(check("receiver_scaling", State::attention, "receiver_scaling", "receiver_scaling_resampled",
                        {{"current", sizeText(scaling->logicalWidth, scaling->logicalHeight)},
                         {"exact", sizeText(scaling->exactWidth, scaling->exactHeight)}}));
  }
  if (auto mapping = panelMapping(s)) out.push_back(std::move(*mapping));
  if (s.recentLinkDrops >= 1 && s.lastLinkDropKind) {
    const bool unreachable = *s.lastLinkDropKind == KXLinkDropKind::peerUnreachable;
    out.push_back(check("link_stability", State::attention, "link_stability",
                        unreachable ? "link_drop_peer_unreachable" : "link_drop_interface_gone",
                        {{"count", std::to_string(s.recentLinkDrops)}}));
  }
  if (s.requiresSenderInputMonitoring) {
    out.push_back(s.senderInputMonitoringGranted
                      ? check("sender_input_monitoring", State::passed, "sender_input_monitoring", "granted")
                      : check("sender_input_monitoring", State::attention, "sender_input_monitoring",
                              "input_monitoring_missing"));
  }
  if (s.requiresSenderAccessibility) {
    out.push_back(s.senderAccessibilityGranted
                      ? check("sender_accessibility", State::passed, "sender_accessibility", "granted")
                      : check("sender_accessibility", State::attention, "sender_accessibility",
                              "accessibility_missing"));
  }
  if (s.requiresReceiverInputMonitoring)
    out.push_back(receiverPermission("receiver_input_monitoring", s.receiverInputMonitoringGranted));
  if (s.requiresReceiverAccessibility)
    out.push_back(receiverPermission("receiver_accessibility", s.receiverAccessibilityGranted));
  return out;
}
