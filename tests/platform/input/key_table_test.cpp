#include "platform/input/key_table.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <vector>

namespace qv::input {
namespace {

void expectRoundTrip(MacKeyCode code, Keysym keysym) {
  EXPECT_EQ(keysymForMacKeyCode(code), keysym) << "Mac key code " << code;
  EXPECT_EQ(macKeyCodeForKeysym(keysym), code) << "keysym 0x" << std::hex << keysym;
}

TEST(KeyTable, LettersDigitsAndFunctionKeysRoundTripInTheirAnsiPositions) {
  const std::vector<MacKeyCode> letters{0,  11, 8,  2,  14, 3,  5,  4, 34, 38, 40, 37, 46,
                                        45, 31, 35, 12, 15, 1,  17, 32, 9, 13, 7,  16, 6};
  for (std::size_t i = 0; i < letters.size(); ++i) expectRoundTrip(letters[i], XK_a + i);
  const std::vector<MacKeyCode> digits{29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
  for (std::size_t i = 0; i < digits.size(); ++i) expectRoundTrip(digits[i], XK_0 + i);
  const std::vector<MacKeyCode> functionKeys{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111,
                                             105, 107, 113, 106, 64, 79, 80};
  for (std::size_t i = 0; i < functionKeys.size(); ++i) expectRoundTrip(functionKeys[i], XK_F1 + i);
}

TEST(KeyTable, ModifiersArrowsAndEditingKeysRoundTrip) {
  const struct {
    MacKeyCode code;
    Keysym keysym;
  } rows[] = {
      {55, XK_Super_L},    {54, XK_Super_R},  {58, XK_Alt_L},     {61, XK_Alt_R},     {56, XK_Shift_L},
      {60, XK_Shift_R},    {59, XK_Control_L}, {62, XK_Control_R}, {57, XK_Caps_Lock}, {123, XK_Left},
      {124, XK_Right},     {125, XK_Down},    {126, XK_Up},       {36, XK_Return},    {53, XK_Escape},
      {51, XK_BackSpace},  {48, XK_Tab},      {49, XK_space},     {117, XK_Delete},   {82, XK_KP_0},
      {81, XK_KP_Equal},   {65, XK_KP_Decimal},
  };
  for (const auto& row : rows) expectRoundTrip(row.code, row.keysym);
}

TEST(KeyTable, EveryMappedCodeComesBackAndKeysOutsideTheLayoutHaveNone) {
  for (int code = 0; code < 0x10000; ++code) {
    const auto keysym = keysymForMacKeyCode(static_cast<MacKeyCode>(code));
    if (keysym) {
      EXPECT_EQ(macKeyCodeForKeysym(*keysym), code) << "Mac key code " << code;
    }
  }
  EXPECT_FALSE(keysymForMacKeyCode(10));   // ISO section key
  EXPECT_FALSE(keysymForMacKeyCode(63));   // Function
  EXPECT_FALSE(keysymForMacKeyCode(0xFFFF));
  EXPECT_FALSE(macKeyCodeForKeysym(XK_A));  // the shifted letter names no other key
  EXPECT_FALSE(macKeyCodeForKeysym(XK_Print));
}

}  // namespace
}  // namespace qv::input
