// Peer text on its way to a log: nothing a receiver sends can forge a line, steer a terminal or flood it.
#include "sender/link/secure/peer_log_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PeerLogText, ControlBytesAndBackslashesAreEscaped) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"busy", "busy"},
      {"a\nsec: forged line", "a\\x0Asec: forged line"},
      {"\x1b[2Jclear", "\\x1B[2Jclear"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"tab\tdel\x7f", "tab\\x09del\\x7F"},
      {"back\\x0Aslash", "back\\\\x0Aslash"},
      {"Bürobildschirm 画面", "Bürobildschirm 画面"},
  };
  for (const auto& c : cases) EXPECT_EQ(kzPeerLogText(c.in), c.out) << c.in;
}

// A terminal or log viewer takes C1 controls and the Unicode line and paragraph separators as line breaks
// or escape sequences too; bytes that start no well-formed character cannot hide one.
TEST(PeerLogText, C1ControlsSeparatorsAndMalformedBytesAreEscaped) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"nel\xC2\x85line", "nel\\xC2\\x85line"},
      {"csi\xC2\x9B" "2J", "csi\\xC2\\x9B2J"},
      {"c1\xC2\x80\xC2\x9F", "c1\\xC2\\x80\\xC2\\x9F"},
      {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls\\xE2\\x80\\xA8ps\\xE2\\x80\\xA9"},
      {"nbsp\xC2\xA0 \xE2\x80\xA7\xE2\x80\xAA", "nbsp\xC2\xA0 \xE2\x80\xA7\xE2\x80\xAA"},
      {"lead\xC2\nforged", "lead\\xC2\\x0Aforged"},
      {"lone\x85\xFF", "lone\\x85\\xFF"},
      {"overlong\xC0\x8A", "overlong\\xC0\\x8A"},
      {"surrogate\xED\xA0\x80", "surrogate\\xED\\xA0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(kzPeerLogText(c.in), c.out) << c.out;
}

TEST(PeerLogText, LongTextIsCutAtTwoHundredBytesOnABoundary) {
  EXPECT_EQ(kzPeerLogText(std::string(500, 'a')), std::string(200, 'a'));
  // 199 plain bytes leave no room for a whole escape or a two-byte character.
  EXPECT_EQ(kzPeerLogText(std::string(199, 'a') + "\n"), std::string(199, 'a'));
  EXPECT_EQ(kzPeerLogText(std::string(199, 'a') + "ü"), std::string(199, 'a'));
  const std::string escapes = kzPeerLogText(std::string(100, '\n'));
  EXPECT_EQ(escapes.size(), 200u);
  EXPECT_EQ(escapes.substr(0, 8), "\\x0A\\x0A");
}

}  // namespace
