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
