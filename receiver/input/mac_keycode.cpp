#include "receiver/input/mac_keycode.h"

#include <array>

namespace {

constexpr int kFirst = 4;
constexpr int kLast = 231;

struct mapping {
  int scancode;
  std::uint16_t mac;
};

constexpr mapping kMappings[] = {
    // letters a-z
    {4, 0}, {5, 11}, {6, 8}, {7, 2}, {8, 14}, {9, 3}, {10, 5}, {11, 4}, {12, 34}, {13, 38}, {14, 40}, {15, 37},
    {16, 46}, {17, 45}, {18, 31}, {19, 35}, {20, 12}, {21, 15}, {22, 1}, {23, 17}, {24, 32}, {25, 9}, {26, 13},
    {27, 7}, {28, 16}, {29, 6},
    // digits 1-9, 0
    {30, 18}, {31, 19}, {32, 20}, {33, 21}, {34, 23}, {35, 22}, {36, 26}, {37, 28}, {38, 25}, {39, 29},
    // Return, Escape, Backspace, Tab, Space, - = [ ] backslash
    {40, 36}, {41, 53}, {42, 51}, {43, 48}, {44, 49}, {45, 27}, {46, 24}, {47, 33}, {48, 30}, {49, 42},
    // ; ' ` , . / Caps Lock
    {51, 41}, {52, 39}, {53, 50}, {54, 43}, {55, 47}, {56, 44}, {57, 57},
    // F1-F12
    {58, 122}, {59, 120}, {60, 99}, {61, 118}, {62, 96}, {63, 97}, {64, 98}, {65, 100}, {66, 101}, {67, 109},
    {68, 103}, {69, 111},
    // Insert (Help), Home, Page Up, Delete forward, End, Page Down, Right, Left, Down, Up
    {73, 114}, {74, 115}, {75, 116}, {76, 117}, {77, 119}, {78, 121}, {79, 124}, {80, 123}, {81, 125}, {82, 126},
    // Num Lock (keypad Clear), keypad / * - + Enter 1-9 0
    {83, 71}, {84, 75}, {85, 67}, {86, 78}, {87, 69}, {88, 76}, {89, 83}, {90, 84}, {91, 85}, {92, 86}, {93, 87},
    {94, 88}, {95, 89}, {96, 91}, {97, 92}, {98, 82},
    // keypad =, F13-F19, keypad decimal
    {103, 81}, {104, 105}, {105, 107}, {106, 113}, {107, 106}, {108, 64}, {109, 79}, {110, 80}, {220, 65},
    // left Control, Shift, Option, Command; right Control, Shift, Option, Command
    {224, 59}, {225, 56}, {226, 58}, {227, 55}, {228, 62}, {229, 60}, {230, 61}, {231, 54},
};

constexpr std::array<std::uint16_t, kLast - kFirst + 1> build() {
  std::array<std::uint16_t, kLast - kFirst + 1> table{};
  for (auto& entry : table) entry = KX_NO_MAC_KEY;
  for (const mapping& m : kMappings) table[static_cast<std::size_t>(m.scancode - kFirst)] = m.mac;
  return table;
}

constexpr auto kTable = build();

}  // namespace

std::uint16_t kx_mac_keycode_for_sdl_scancode(int scancode) {
  if (scancode < kFirst || scancode > kLast) return KX_NO_MAC_KEY;
  return kTable[static_cast<std::size_t>(scancode - kFirst)];
}
