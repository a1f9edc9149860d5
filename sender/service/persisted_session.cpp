#include "sender/service/persisted_session.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "sender/link/wire/json_writer.h"

namespace {

using nlohmann::json;

void requireType(const json& value, bool matches, const char* key) {
  if (!matches) throw std::invalid_argument(std::string("wrong type for ") + key);
  (void)value;
}

std::string requiredString(const json& object, const char* key) {
  const json& value = object.at(key);
  requireType(value, value.is_string(), key);
  return value.get<std::string>();
}

template <class T>
std::optional<T> optionalMember(const json& object, const char* key, bool (json::*is)() const noexcept) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  requireType(*it, ((*it).*is)(), key);
  return it->get<T>();
}

// Throws when a required key is missing or a key holds a value of the wrong type.
KXPersistedSession decodeRecord(const json& object) {
  if (!object.is_object()) throw std::invalid_argument("not an object");
  KXPersistedSession record;
  record.transportKind = requiredString(object, "transportKind");
  record.localInterfaceIP = requiredString(object, "localInterfaceIP");
  record.receiverIP = requiredString(object, "receiverIP");
  record.selectedReceiverID = requiredString(object, "selectedReceiverID");
  record.capturePreset = requiredString(object, "capturePreset");
  record.captureSource = requiredString(object, "captureSource");
  const json& audio = object.at("audioEnabled");
  requireType(audio, audio.is_boolean(), "audioEnabled");
  record.audioEnabled = audio.get<bool>();
  const json& brightness = object.at("brightness");
  requireType(brightness, brightness.is_number(), "brightness");
  record.brightness = brightness.get<double>();
  record.inputGestureMode = requiredString(object, "inputGestureMode");
  record.volume = optionalMember<double>(object, "volume", &json::is_number);
  record.inputControlRole = optionalMember<std::string>(object, "inputControlRole", &json::is_string);
  if (const auto it = object.find("inputBindings"); it != object.end() && !it->is_null()) {
    record.inputBindings = decodeInputBindings(*it);
    if (!record.inputBindings) throw std::invalid_argument("wrong type for inputBindings");
  }
  record.matchRenderToStream = optionalMember<bool>(object, "matchRenderToStream", &json::is_boolean);
  record.codecPreference = optionalMember<std::string>(object, "codecPreference", &json::is_string);
  record.thunderboltStreamMode = optionalMember<std::string>(object, "thunderboltStreamMode", &json::is_string);
  record.hardwareCursorOverlay = optionalMember<bool>(object, "hardwareCursorOverlay", &json::is_boolean);
  record.muteLocalAudioWhileStreaming =
      optionalMember<bool>(object, "muteLocalAudioWhileStreaming", &json::is_boolean);
  record.extendedDisplayPlacement = optionalMember<std::string>(object, "extendedDisplayPlacement", &json::is_string);
  record.extendedDisplayOffsetX = optionalMember<double>(object, "extendedDisplayOffsetX", &json::is_number);
  record.extendedDisplayOffsetY = optionalMember<double>(object, "extendedDisplayOffsetY", &json::is_number);
  record.displaySettingsAreDefaults = optionalMember<bool>(object, "displaySettingsAreDefaults", &json::is_boolean);
  return record;
}

std::optional<std::string> encodeRecord(const KXPersistedSession& record) {
  KXJsonObjectWriter writer;
  writer.string("transportKind", record.transportKind);
  writer.string("localInterfaceIP", record.localInterfaceIP);
  writer.string("receiverIP", record.receiverIP);
  writer.string("selectedReceiverID", record.selectedReceiverID);
  writer.string("capturePreset", record.capturePreset);
  writer.string("captureSource", record.captureSource);
  writer.boolean("audioEnabled", record.audioEnabled);
  writer.number("brightness", record.brightness);
  writer.string("inputGestureMode", record.inputGestureMode);
  if (record.volume) writer.number("volume", *record.volume);
  if (record.inputControlRole) writer.string("inputControlRole", *record.inputControlRole);
  if (record.inputBindings) writer.raw("inputBindings", encodeInputBindings(*record.inputBindings));
  if (record.matchRenderToStream) writer.boolean("matchRenderToStream", *record.matchRenderToStream);
  if (record.codecPreference) writer.string("codecPreference", *record.codecPreference);
  if (record.thunderboltStreamMode) writer.string("thunderboltStreamMode", *record.thunderboltStreamMode);
  if (record.hardwareCursorOverlay) writer.boolean("hardwareCursorOverlay", *record.hardwareCursorOverlay);
  if (record.muteLocalAudioWhileStreaming)
    writer.boolean("muteLocalAudioWhileStreaming", *record.muteLocalAudioWhileStreaming);
  if (record.extendedDisplayPlacement) writer.string("extendedDisplayPlacement", *record.extendedDisplayPlacement);
  if (record.extendedDisplayOffsetX) writer.number("extendedDisplayOffsetX", *record.extendedDisplayOffsetX);
  if (record.extendedDisplayOffsetY) writer.number("extendedDisplayOffsetY", *record.extendedDisplayOffsetY);
  if (record.displaySettingsAreDefaults)
    writer.boolean("displaySettingsAreDefaults", *record.displaySettingsAreDefaults);
  return std::move(writer).finish();
}

}  // namespace

KXPersistedSessionDocument decodePersistedSessions(const std::vector<std::uint8_t>& bytes) {
  KXPersistedSessionDocument document;
  const json array = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!array.is_array()) return document;
  document.isArray = true;
  for (const json& element : array) {
    try {
      document.records.push_back(decodeRecord(element));
    } catch (const std::exception&) {
      ++document.skipped;
    }
  }
  return document;
}

std::optional<std::vector<std::uint8_t>> encodePersistedSessions(const std::vector<KXPersistedSession>& records) {
  std::vector<std::string> objects;
  for (const KXPersistedSession& record : records) {
    std::optional<std::string> object = encodeRecord(record);
    if (!object) return std::nullopt;
    objects.push_back(std::move(*object));
  }
  const std::string text = kxJsonArray(objects);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}
