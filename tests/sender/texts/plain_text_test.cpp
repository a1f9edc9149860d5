// Trimming and ASCII case folding of identifiers and typed words.
#include <gtest/gtest.h>

#include "sender/texts/plain_text.h"

namespace {

TEST(PlainTextTest, TrimsEveryKindOfBlankAtBothEndsOnly) {
  EXPECT_EQ(kxTrimmedText(" \t\n\r\v\f10.0.0.2 \r\n"), "10.0.0.2");
  EXPECT_EQ(kxTrimmedText("Studio  Mac"), "Studio  Mac");
  EXPECT_EQ(kxTrimmedText(" \t "), "");
  EXPECT_EQ(kxTrimmedText(""), "");
}

TEST(PlainTextTest, LowersOnlyAsciiLetters) {
  EXPECT_EQ(kxAsciiLowercased("Receiver:AB-12|Bridge0"), "receiver:ab-12|bridge0");
  // "É" and "Ä" in UTF-8: their bytes pass unchanged.
  EXPECT_EQ(kxAsciiLowercased("\xC3\x89T\xC3\x84"), "\xC3\x89t\xC3\x84");
}

}  // namespace
