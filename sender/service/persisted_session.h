#pragma once
// One saved session: the record kept per session in the JSON array under
// "qm.kxdisplaysender.sessions.v1". Enum-valued members stay text here; applying a record checks them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sender/relays/input_binding.h"

struct KXPersistedSession {
  inline static const std::string kDefaultsKey = "qm.kxdisplaysender.sessions.v1";

  std::string transportKind;
  std::string localInterfaceIP;
  std::string receiverIP;
  std::string selectedReceiverID;
  std::string capturePreset;
  std::string captureSource;
  bool audioEnabled = true;
  double brightness = 1.0;
  std::string inputGestureMode;
  std::optional<double> volume;
  std::optional<std::string> inputControlRole;
  std::optional<std::vector<KXInputBinding>> inputBindings;
  std::optional<bool> matchRenderToStream;
  std::optional<std::string> codecPreference;
  std::optional<std::string> thunderboltStreamMode;
  std::optional<bool> hardwareCursorOverlay;
  std::optional<bool> muteLocalAudioWhileStreaming;
  std::optional<std::string> extendedDisplayPlacement;
  std::optional<double> extendedDisplayOffsetX;
  std::optional<double> extendedDisplayOffsetY;
  std::optional<bool> displaySettingsAreDefaults;

  bool operator==(const KXPersistedSession&) const = default;
};

// What a saved document held: the records that read, and how many did not.
struct KXPersistedSessionDocument {
  std::vector<KXPersistedSession> records;
  std::size_t skipped = 0;
  // False when the bytes are not a JSON array at all.
  bool isArray = false;
};

// Reads each record on its own: one with a required key missing or any key of the wrong type is skipped.
KXPersistedSessionDocument decodePersistedSessions(const std::vector<std::uint8_t>& bytes);
// The array, keys in table order, the offsets only when present; none when a number is not finite.
std::optional<std::vector<std::uint8_t>> encodePersistedSessions(const std::vector<KXPersistedSession>& records);
