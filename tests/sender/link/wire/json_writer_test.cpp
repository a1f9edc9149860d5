#include "sender/link/wire/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

struct Escape {
  std::string text;
  std::string written;
};

class JsonStringTest : public ::testing::TestWithParam<Escape> {};

TEST_P(JsonStringTest, WritesEscapedValidJson) {
  std::string out;
  appendJsonString(out, GetParam().text);
  EXPECT_EQ(out, GetParam().written);
  EXPECT_TRUE(nlohmann::json::accept(out)) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonStringTest,
    ::testing::Values(Escape{"", R"("")"}, Escape{"plain", R"("plain")"}, Escape{"a/b//", R"("a\/b\/\/")"},
                      Escape{"say \"hi\"", R"("say \"hi\"")"}, Escape{"back\\slash", R"("back\\slash")"},
                      Escape{"\b\f\n\r\t", R"("\b\f\n\r\t")"},
                      Escape{std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"}, Escape{"\x7f", "\"\x7f\""},
                      Escape{"é中😀", "\"é中😀\""},
                      // Bytes that are not UTF-8 become U+FFFD, one per byte.
                      Escape{"a\x80z", "\"a\xEF\xBF\xBDz\""}, Escape{"\xE4\xB8", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
                      Escape{"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
                      Escape{"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
                      Escape{"\xF5\x80\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}));

TEST(JsonStringTest, EveryControlCharacterReadsBackUnchanged) {
  std::string text;
  for (int c = 0; c < 0x20; ++c) text += static_cast<char>(c);
  text += "/\"\\";
  std::string out;
  appendJsonString(out, text);
  EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), text);
}

TEST(KXJsonObjectWriterTest, MembersInGivenOrderCompact) {
  KXJsonObjectWriter writer;
  writer.string("s", "x");
  writer.integer("i", -9223372036854775807 - 1);
  writer.unsignedInteger("u", 18446744073709551615u);
  writer.boolean("b", false);
  writer.number("d", 0.1);
  writer.number("w", 60);
  EXPECT_EQ(std::move(writer).finish(),
            R"({"s":"x","i":-9223372036854775808,"u":18446744073709551615,"b":false,"d":0.1,"w":60})");
}

TEST(KXJsonObjectWriterTest, EmptyObject) { EXPECT_EQ(KXJsonObjectWriter().finish(), "{}"); }

TEST(KXJsonObjectWriterTest, NumbersReadBackExactly) {
  for (double value : {0.1, 1.0 / 3, 1e300, -2.5e-300, 5e-324, 123456789.125}) {
    KXJsonObjectWriter writer;
    writer.number("v", value);
    const auto text = std::move(writer).finish();
    ASSERT_TRUE(text);
    EXPECT_EQ(nlohmann::json::parse(*text)["v"].get<double>(), value) << *text;
  }
}

TEST(KXJsonObjectWriterTest, NonFiniteNumberGivesNoOutput) {
  for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
    KXJsonObjectWriter writer;
    writer.number("level", value);
    writer.string("after", "x");
    EXPECT_FALSE(std::move(writer).finish()) << value;
  }
}

TEST(JsonArrayTest, ItemsInOrderCompactAndStringsEscaped) {
  EXPECT_EQ(kxJsonArray({}), "[]");
  EXPECT_EQ(kxJsonArray({"{\"a\":1}", "2", "\"x\""}), "[{\"a\":1},2,\"x\"]");
  EXPECT_EQ(kxJsonStringArray({}), "[]");
  const std::vector<std::string> texts = {"quorvastine://connect", "a\"b\n", ""};
  const std::string written = kxJsonStringArray(texts);
  EXPECT_EQ(written, "[\"quorvastine:\\/\\/connect\",\"a\\\"b\\n\",\"\"]");
  EXPECT_EQ(nlohmann::json::parse(written).get<std::vector<std::string>>(), texts);
}

}  // namespace
