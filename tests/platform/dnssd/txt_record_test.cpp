#include <gtest/gtest.h>

#include "platform/dnssd/log_text.h"
#include "platform/dnssd/txt_record.h"

namespace qv::dnssd {
namespace {

TxtData bytes(std::initializer_list<std::string_view> strings) {
  TxtData data;
  for (auto s : strings) {
    data.push_back(static_cast<std::uint8_t>(s.size()));
    data.insert(data.end(), s.begin(), s.end());
  }
  return data;
}

using Map = std::map<std::string, std::string>;

TEST(TxtRecord, DecodesEntriesAsTheRecordRulesSay) {
  struct Case {
    const char* what;
    TxtData data;
    Map expected;
  } cases[] = {
      {"no data", {}, {}},
      {"the empty record", {0}, {}},
      {"plain pairs", bytes({"name=R", "ip=10.0.0.2"}), {{"name", "R"}, {"ip", "10.0.0.2"}}},
      {"a key without = and an empty value read empty", bytes({"connectPair", "panel="}),
       {{"connectPair", ""}, {"panel", ""}}},
      {"values keep = and blanks", bytes({"panel= a=b "}), {{"panel", " a=b "}}},
      {"an empty key is ignored", bytes({"=x", "ip=1"}), {{"ip", "1"}}},
      {"a key with a control byte is ignored", bytes({"i\np=1", "ok=2"}), {{"ok", "2"}}},
      {"a key with a non-ASCII byte is ignored", bytes({"n\xC3\xA4me=1"}), {}},
      {"the first of a repeated key wins", bytes({"ip=1", "ip=2"}), {{"ip", "1"}}},
      {"keys keep their case", bytes({"IP=1", "ip=2"}), {{"IP", "1"}, {"ip", "2"}}},
      {"a value with invalid UTF-8", bytes({"name=a\xFF" "b"}), {{"name", "a\xEF\xBF\xBD" "b"}}},
  };
  for (const auto& c : cases) {
    const auto decoded = decodeTxt(c.data);
    ASSERT_TRUE(decoded.has_value()) << c.what;
    EXPECT_EQ(*decoded, c.expected) << c.what;
  }
}

TEST(TxtRecord, DataThatIsNotATxtRecordIsRefusedWhole) {
  for (const TxtData& data : {TxtData{1}, TxtData{4, 'a', '=', 'b'}, TxtData{3, 'a', '=', 'b', 9, 'x'}}) {
    EXPECT_FALSE(decodeTxt(data).has_value());
  }
}

TEST(TxtRecord, ValuesAreUtf8WithEachInvalidSequenceReplaced) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // 2, 3 and 4 bytes
      {"\xC0\x80", r + r},                       // overlong: no valid lead
      {"\xE2\x82", r},                           // cut at the end: one replacement for the prefix
      {"\xE2\x82" "A", r + "A"},                 // cut before an ASCII byte
      {"\xED\xA0\x80", r + r + r},               // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},       // above U+10FFFF
      {"\x80\xBF", r + r},                       // lone continuation bytes
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8WithReplacement(c.in), c.out) << c.in;
}

TEST(TxtRecord, EncodesInOrderAndRefusesWhatTheRecordCannotHold) {
  const auto encoded = encodeTxt({{"senderID", "0123456789abcdef"}, {"name", "Mac"}, {"busy", "0"}});
  ASSERT_TRUE(std::holds_alternative<TxtData>(encoded));
  EXPECT_EQ(std::get<TxtData>(encoded), bytes({"senderID=0123456789abcdef", "name=Mac", "busy=0"}));

  const std::string longest(253, 'v');  // "k=" + 253 bytes: 255
  EXPECT_TRUE(std::holds_alternative<TxtData>(encodeTxt({{"k", longest}})));
  for (const TxtEntries& refused : {TxtEntries{{"k", longest + "v"}}, TxtEntries{{"", "v"}},
                                    TxtEntries{{"a=b", "v"}}, TxtEntries{{"na\tme", "v"}}}) {
    const auto result = encodeTxt(refused);
    ASSERT_TRUE(std::holds_alternative<Error>(result));
    EXPECT_EQ(std::get<Error>(result).kind, Error::Kind::invalidArgument);
  }
}

TEST(LogText, PeerTextCannotBreakALineAndIsCut) {
  EXPECT_EQ(logText("Quorvastine R\xC3\xA9" "ceiver"), "Quorvastine R\xC3\xA9" "ceiver");
  EXPECT_EQ(logText("a\nb\\c\x7F\xC2\x85\xFF"), "a\\x0Ab\\x5Cc\\x7F\\xC2\\x85\\xFF");
  EXPECT_EQ(logText("ls\xE2\x80\xA8ps\xE2\x80\xA9\xE2\x80\xAA"), "ls\\xE2\\x80\\xA8ps\\xE2\\x80\\xA9\xE2\x80\xAA");
  const std::string cut = logText(std::string(300, 'x'));
  EXPECT_EQ(cut.size(), kLogTextMaxBytes);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
  EXPECT_EQ(logText(std::string(200, 'x')), std::string(200, 'x'));
  // A character is never split by the cut.
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
  const std::string cutEuros = logText(euros);
  EXPECT_EQ(cutEuros, euros.substr(0, 195) + "...");
}

}  // namespace
}  // namespace qv::dnssd
