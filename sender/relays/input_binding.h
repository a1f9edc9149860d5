#pragma once
// One key binding of the input relay: a trigger shortcut that posts an action shortcut. Stored as a JSON
// object {"id","trigger","action","enabled"}, each shortcut {"keyCode","modifiers"} (macOS key codes and
// modifier bits).

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct KXInputShortcut {
  std::uint16_t keyCode = 0;
  std::uint32_t modifiers = 0;
  bool operator==(const KXInputShortcut&) const = default;
};

struct KXInputBinding {
  std::string id;
  KXInputShortcut trigger;
  KXInputShortcut action;
  bool enabled = true;
  bool operator==(const KXInputBinding&) const = default;
};

// The bindings as a JSON array, members in the order above.
std::string encodeInputBindings(const std::vector<KXInputBinding>& bindings);
// The bindings of a JSON array; none when any element is not a binding of the right types.
std::optional<std::vector<KXInputBinding>> decodeInputBindings(const nlohmann::json& array);
