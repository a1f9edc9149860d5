// The receiver's JSON writer and readers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "receiver/wire/json_read.h"
#include "receiver/wire/json_write.h"
#include "receiver/wire/log_text.h"
#include "receiver/wire/utf8.h"

namespace {

std::string escaped(std::string_view text) {
  std::string out;
  kx_json_write_escaped(out, text);
  return out;
}

TEST(ReceiverJsonWrite, EscapesSoThatAnyTextIsValidJson) {
  EXPECT_EQ(escaped("a\"b\\c"), "a\\\"b\\\\c");
  EXPECT_EQ(escaped("l1\nl2\r\t"), "l1\\nl2\\r\\t");
  EXPECT_EQ(escaped(std::string("\x01\x1f\x7f", 3)), "\\u0001\\u001F\x7f");
  EXPECT_EQ(escaped("a/b"), "a/b");
  EXPECT_EQ(escaped("caf\xC3\xA9 \xE6\xBC\xA2"), "caf\xC3\xA9 \xE6\xBC\xA2");
  EXPECT_EQ(escaped("bad\xC3 \xFF\xED\xA0\x80"), "bad\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");

  const std::string every_byte = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
  }();
  kx_json_writer w;
  kx_json_write_string(&w, "text", every_byte);
  kx_json_write_int(&w, "n", -5);
  kx_json_write_bool(&w, "ok", true);
  const std::string& json = kx_json_write_finish(&w);
  const auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["n"], -5);
  EXPECT_EQ(parsed["ok"], true);
  EXPECT_EQ(parsed["text"].get<std::string>().substr(0, 128), every_byte.substr(0, 128));
  EXPECT_EQ(json.substr(0, 9), "{\"text\":\"");
}

TEST(ReceiverJsonRead, ReadsTypedFieldsAndTreatsOtherTypesAsAbsent) {
  const std::string text = R"({"s":"x\"y\\z\nw","i":-7,"u":42,"r":0.25,"b":true,"wrong":"1"})";
  nlohmann::json obj;
  ASSERT_TRUE(kx_json_read_object(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), obj));
  std::string s;
  EXPECT_TRUE(kx_json_read_string(obj, "s", 100, s));
  EXPECT_EQ(s, "x\"y\\z\nw");
  std::int64_t i = 0;
  EXPECT_TRUE(kx_json_read_int(obj, "i", i));
  EXPECT_EQ(i, -7);
  EXPECT_TRUE(kx_json_read_int(obj, "u", i));
  EXPECT_EQ(i, 42);
  EXPECT_FALSE(kx_json_read_int(obj, "r", i));
  EXPECT_FALSE(kx_json_read_int(obj, "wrong", i));
  double r = 0;
  EXPECT_TRUE(kx_json_read_real(obj, "r", r));
  EXPECT_DOUBLE_EQ(r, 0.25);
  EXPECT_TRUE(kx_json_read_real(obj, "i", r));
  bool b = false;
  EXPECT_TRUE(kx_json_read_bool(obj, "b", b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(kx_json_read_bool(obj, "i", b));
  EXPECT_FALSE(kx_json_read_string(obj, "missing", 10, s));
}

TEST(ReceiverJsonRead, FallbackReadsTakeTheFallbackForAbsentMistypedOrUnparsedFields) {
  const std::string text = R"({"s":"abc","i":7,"r":0.5,"b":true,"wrong":[1]})";
  nlohmann::json obj;
  ASSERT_TRUE(kx_json_read_object(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), obj));
  nlohmann::json unparsed;
  ASSERT_FALSE(kx_json_read_object(reinterpret_cast<const std::uint8_t*>("[1]"), 3, unparsed));
  for (const nlohmann::json* o : {&obj, &unparsed}) {
    const bool parsed = o == &obj;
    EXPECT_EQ(kx_json_read_string_or(*o, "s", 2, "f"), parsed ? "ab" : "f");
    EXPECT_EQ(kx_json_read_int_or(*o, "i", -1), parsed ? 7 : -1);
    EXPECT_DOUBLE_EQ(kx_json_read_real_or(*o, "r", 2.0), parsed ? 0.5 : 2.0);
    EXPECT_EQ(kx_json_read_bool_or(*o, "b", false), parsed);
    EXPECT_EQ(kx_json_read_string_or(*o, "wrong", 10, "f"), "f");
    EXPECT_EQ(kx_json_read_int_or(*o, "s", -1), -1);
    EXPECT_DOUBLE_EQ(kx_json_read_real_or(*o, "missing", 2.0), 2.0);
    EXPECT_TRUE(kx_json_read_bool_or(*o, "i", true));
  }
}

TEST(ReceiverJsonRead, RefusesWhatIsNotOneObject) {
  const char* cases[] = {"", "[]", "\"x\"", "{\"a\":1", "{\"a\":1} x", "{\"a\":\"\xff\"}"};
  for (const char* text : cases) {
    nlohmann::json obj;
    EXPECT_FALSE(kx_json_read_object(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text), obj)) << text;
  }
}

TEST(ReceiverJsonRead, LongStringsAreCutOnACharacterBoundary) {
  const std::string text = "{\"t\":\"" + std::string(4094, 'a') + "\xC3\xA9\xC3\xA9\"}";
  nlohmann::json obj;
  ASSERT_TRUE(kx_json_read_object(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), obj));
  std::string t;
  ASSERT_TRUE(kx_json_read_string(obj, "t", 4095, t));
  EXPECT_EQ(t, std::string(4094, 'a'));
  ASSERT_TRUE(kx_json_read_string(obj, "t", 4096, t));
  EXPECT_EQ(t, std::string(4094, 'a') + "\xC3\xA9");
  EXPECT_EQ(kx_utf8_cut("\xE6\xBC\xA2", 2), "");
}

TEST(ReceiverJsonRead, RecordsOverTheSizeOrDepthLimitAreRefused) {
  const auto parses = [](const std::string& text) {
    nlohmann::json out;
    return kx_json_read_object(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out);
  };
  const auto padded = [](std::size_t total) {
    const std::string frame = "{\"a\":\"\"}";
    return "{\"a\":\"" + std::string(total - frame.size(), 'x') + "\"}";
  };
  const auto nested = [](int depth) {
    std::string text = "{\"a\":";
    for (int i = 1; i < depth; ++i) text += "[";
    text += "1";
    for (int i = 1; i < depth; ++i) text += "]";
    return text + "}";
  };
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {padded(KX_JSON_MAX_RECORD_BYTES), true},
      {padded(KX_JSON_MAX_RECORD_BYTES + 1), false},
      {nested(KX_JSON_MAX_DEPTH), true},
      {nested(KX_JSON_MAX_DEPTH + 1), false},
      {"{\"a\":\"" + std::string(40, '[') + "\\\"[\"}", true},  // brackets inside a string do not nest
      {std::string(100000, '['), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parses(c.text), c.accepted) << c.text.substr(0, 60) << " (" << c.text.size() << " bytes)";
  }
}

TEST(ReceiverLogText, EscapesControlsAndCutsAt200Bytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"sender_quit", "sender_quit"},
      {"a\x1b[2Jb", "a\\x1b[2Jb"},
      {"ok\n[sec] forged\r", "ok\\x0a[sec] forged\\x0d"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"back\\slash", "back\\x5cslash"},
      {"caf\xC3\xA9 \xE6\xBC\xA2", "caf\xC3\xA9 \xE6\xBC\xA2"},
      {"c1\xC2\x9B", "c1\\xc2\\x9b"},
      {"nel\xC2\x85\xC2\x80\xC2\x9F", "nel\\xc2\\x85\\xc2\\x80\\xc2\\x9f"},
      {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls\\xe2\\x80\\xa8ps\\xe2\\x80\\xa9"},
      {"nbsp\xC2\xA0 \xE2\x80\xA7\xE2\x80\xAA", "nbsp\xC2\xA0 \xE2\x80\xA7\xE2\x80\xAA"},
      {"bad\xFF\xC3", "bad\\xff\\xc3"},
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(201, 'a'), std::string(197, 'a') + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(kx_log_text(c.in), c.out);

  const std::string escapes = kx_log_text(std::string(60, '\n'));
  EXPECT_LE(escapes.size(), KX_LOG_TEXT_MAX_BYTES);
  EXPECT_EQ(escapes, [] {
    std::string whole;
    for (int i = 0; i < 49; ++i) whole += "\\x0a";
    return whole + "...";
  }()) << "an escape is never split";
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xE6\xBC\xA2";
  const std::string cut = kx_log_text(wide);
  EXPECT_EQ(cut, wide.substr(0, 195) + "...") << "a character is never split";
}

}  // namespace
