#include "sender/relays/input_binding.h"

#include <nlohmann/json.hpp>

#include "sender/link/wire/json_writer.h"

namespace {

std::string encodeShortcut(const KXInputShortcut& shortcut) {
  KXJsonObjectWriter writer;
  writer.unsignedInteger("keyCode", shortcut.keyCode);
  writer.unsignedInteger("modifiers", shortcut.modifiers);
  return *std::move(writer).finish();
}

// Throws nlohmann::json::exception when a member is missing or of another type or range.
KXInputShortcut decodeShortcut(const nlohmann::json& object) {
  const auto keyCode = object.at("keyCode");
  const auto modifiers = object.at("modifiers");
  if (!keyCode.is_number_unsigned() || !modifiers.is_number_unsigned() || keyCode.get<std::uint64_t>() > 0xFFFF ||
      modifiers.get<std::uint64_t>() > 0xFFFFFFFF)
    throw nlohmann::json::type_error::create(302, "not a shortcut", &object);
  return {keyCode.get<std::uint16_t>(), modifiers.get<std::uint32_t>()};
}

}  // namespace

std::string encodeInputBindings(const std::vector<KXInputBinding>& bindings) {
  std::vector<std::string> objects;
  for (const KXInputBinding& binding : bindings) {
    KXJsonObjectWriter writer;
    writer.string("id", binding.id);
    writer.raw("trigger", encodeShortcut(binding.trigger));
    writer.raw("action", encodeShortcut(binding.action));
    writer.boolean("enabled", binding.enabled);
    objects.push_back(*std::move(writer).finish());
  }
  return kxJsonArray(objects);
}

std::optional<std::vector<KXInputBinding>> decodeInputBindings(const nlohmann::json& array) {
  if (!array.is_array()) return std::nullopt;
  std::vector<KXInputBinding> bindings;
  try {
    for (const nlohmann::json& element : array) {
      KXInputBinding binding;
      binding.id = element.at("id").get<std::string>();
      binding.trigger = decodeShortcut(element.at("trigger"));
      binding.action = decodeShortcut(element.at("action"));
      binding.enabled = element.at("enabled").get<bool>();
      bindings.push_back(std::move(binding));
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return bindings;
}
