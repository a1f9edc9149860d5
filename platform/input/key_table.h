#pragma once
// The one table between macOS virtual key codes (what the wire carries, ANSI layout positions) and X
// keysyms, and the wire's modifier bits. Linux Super is Command, Alt is Option.

#include <cstdint>
#include <optional>

namespace qv::input {

using MacKeyCode = std::uint16_t;
using Keysym = std::uint32_t;

// Modifier bits as the wire carries them.
inline constexpr std::uint32_t kModifierControl = 1;
inline constexpr std::uint32_t kModifierOption = 2;
inline constexpr std::uint32_t kModifierShift = 4;
inline constexpr std::uint32_t kModifierCommand = 8;
inline constexpr std::uint32_t kModifierMask = 15;

// Mac key codes of the modifier keys.
inline constexpr MacKeyCode kMacRightCommand = 54;
inline constexpr MacKeyCode kMacCommand = 55;
inline constexpr MacKeyCode kMacShift = 56;
inline constexpr MacKeyCode kMacCapsLock = 57;
inline constexpr MacKeyCode kMacOption = 58;
inline constexpr MacKeyCode kMacControl = 59;
inline constexpr MacKeyCode kMacRightShift = 60;
inline constexpr MacKeyCode kMacRightOption = 61;
inline constexpr MacKeyCode kMacRightControl = 62;

// Keys a Mac reports as system-defined events, not with a key code.
enum class SystemKey : std::uint8_t { brightnessUp, brightnessDown };

// nullopt for a code the table does not map.
std::optional<Keysym> keysymForMacKeyCode(MacKeyCode code);
// Lower-case letters and the unshifted symbols map; nullopt for any other keysym.
std::optional<MacKeyCode> macKeyCodeForKeysym(Keysym keysym);
Keysym keysymForSystemKey(SystemKey key);

}  // namespace qv::input
