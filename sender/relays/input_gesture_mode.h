#pragma once
// How local gestures act while this Mac drives a receiver: natively, or relayed to the receiver (with
// switching at the screen edges). Raw values are the case names (stored).

#include <optional>
#include <string_view>

enum class KXInputGestureMode { native, relayToSlave };

constexpr std::string_view rawValue(KXInputGestureMode mode) {
  return mode == KXInputGestureMode::relayToSlave ? "relayToSlave" : "native";
}

constexpr std::optional<KXInputGestureMode> inputGestureModeFromRawValue(std::string_view text) {
  if (text == "native") return KXInputGestureMode::native;
  if (text == "relayToSlave") return KXInputGestureMode::relayToSlave;
  return std::nullopt;
}
