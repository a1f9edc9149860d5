// The clipboard's cap: characters, not bytes, and never part of one.

#include <gtest/gtest.h>

#include <string>

#include "receiver/context/context.h"
#include "receiver/session/clipboard.h"

namespace {

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(ReceiverClipboardCap, KeepsTheFirst4095CharactersWhole) {
  const std::string kanji = "\xE6\xBC\xA2";     // 3 bytes
  const std::string face = "\xF0\x9F\x98\x80";  // 4 bytes
  struct Case {
    const char* what;
    std::string text;
    std::string capped;
  };
  const Case cases[] = {
      {"3-byte characters", repeat(kanji, 4095), repeat(kanji, 4095)},
      {"one 3-byte character over", repeat(kanji, 4096), repeat(kanji, 4095)},
      {"ASCII", std::string(4096, 'a'), std::string(4095, 'a')},
      {"4-byte character as the last one", std::string(4094, 'a') + face + "b", std::string(4094, 'a') + face},
      {"4-byte character just past the cap", std::string(4095, 'a') + face, std::string(4095, 'a')},
      {"4-byte characters only", repeat(face, 4096), repeat(face, 4095)},
      {"bytes that are no character count one each", std::string(4096, '\xFF'), std::string(4095, '\xFF')},
      {"short text", "line one\nline two", "line one\nline two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kx_clipboard_cap(c.text), c.capped);
  }
  EXPECT_LE(repeat(face, 4095).size() + 1, sizeof(kx_clipboard_state::last_text));
}

}  // namespace
