#pragma once
// SDL scancodes (USB HID keyboard usages) to Mac virtual key codes on the ANSI layout.

#include <cstdint>

inline constexpr std::uint16_t KX_NO_MAC_KEY = 0xFFFF;

// The Mac key code of the scancode's key, or KX_NO_MAC_KEY.
std::uint16_t kx_mac_keycode_for_sdl_scancode(int scancode);
