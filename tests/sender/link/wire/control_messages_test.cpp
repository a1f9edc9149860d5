#include "sender/link/wire/control_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/sender/link/support/byte_helpers.h"

namespace {

template <class R>
std::optional<R> decode(std::string_view json) {
  return decodeMonitorRecord<R>(bytesOf(json));
}

// Writing

struct Encoding {
  const char* name;
  std::function<std::optional<std::string>()> encode;
  std::string json;
};

void PrintTo(const Encoding& encoding, std::ostream* os) { *os << encoding.name; }

class EncodeMonitorRecordTest : public ::testing::TestWithParam<Encoding> {};

TEST_P(EncodeMonitorRecordTest, WritesCompactMembersInDeclarationOrder) {
  EXPECT_EQ(GetParam().encode(), GetParam().json);
}

template <class R>
std::function<std::optional<std::string>()> encoder(R record) {
  return [record] { return encodeMonitorRecord(record); };
}

KXMonitorHelloReceiver fullHello() { return {"Studio/Mac", "it", "smooth1440p60", "Display 2", 2560, 1440, "HEVC"}; }

INSTANTIATE_TEST_SUITE_P(
    Table, EncodeMonitorRecordTest,
    ::testing::Values(
        Encoding{"helloNameOnly", encoder(KXMonitorHelloReceiver{.senderName = "MacBook"}),
                 R"({"senderName":"MacBook"})"},
        Encoding{"helloFull", encoder(fullHello()),
                 R"({"senderName":"Studio\/Mac","uiLanguage":"it","capturePreset":"smooth1440p60",)"
                 R"("captureSource":"Display 2","captureWidth":2560,"captureHeight":1440,"codec":"HEVC"})"},
        Encoding{"helloSomeOptionals",
                 encoder(KXMonitorHelloReceiver{.senderName = "M", .captureHeight = 0, .codec = "H.264"}),
                 R"({"senderName":"M","captureHeight":0,"codec":"H.264"})"},
        Encoding{"ack", encoder(KXMonitorCreateSessionAck{true, "Quorvastine 1", 4294967295u}),
                 R"({"accepted":true,"displayName":"Quorvastine 1","displayID":4294967295})"},
        Encoding{"uiLanguage", encoder(KXMonitorUILanguageUpdate{"zh"}), R"({"uiLanguage":"zh"})"},
        Encoding{"heartbeat", encoder(KXMonitorHeartbeat{18446744073709551615u}),
                 R"({"sequence":18446744073709551615})"},
        Encoding{"teardown", encoder(KXMonitorTeardown{"sender_user_stop"}), R"({"reason":"sender_user_stop"})"},
        Encoding{"controlMode", encoder(KXMonitorInputControlMode{"receiverMaster"}), R"({"mode":"receiverMaster"})"},
        Encoding{"brightnessFraction", encoder(KXMonitorBrightness{0.75}), R"({"level":0.75})"},
        Encoding{"brightnessWhole", encoder(KXMonitorBrightness{1.0}), R"({"level":1})"},
        Encoding{"volume", encoder(KXMonitorVolume{0.3}), R"({"level":0.3})"},
        Encoding{"clipboard", encoder(KXMonitorClipboard{"https://x.invalid/a\n\"q\""}),
                 R"({"text":"https:\/\/x.invalid\/a\n\"q\""})"},
        Encoding{"tweaks", encoder(KXMonitorDisplayTweaks{true, false}), R"({"nightShift":true,"trueTone":false})"},
        Encoding{"mic", encoder(KXMonitorMicControl{true, true}), R"({"active":true,"aec":true})"},
        Encoding{"camera", encoder(KXMonitorCameraControl{true, 1280, 720, 30}),
                 R"({"active":true,"width":1280,"height":720,"fps":30})"},
        Encoding{"notice", encoder(KXMonitorSenderNotice{"sleeping"}), R"({"kind":"sleeping"})"},
        Encoding{"viewWithoutReason", encoder(KXMonitorReceiverView{"ownDesktop", std::nullopt}),
                 R"({"view":"ownDesktop"})"},
        Encoding{"inputEvent", encoder(KXMonitorInputEvent{.kind = "move", .dx = -3, .keyCode = 65535}),
                 R"({"kind":"move","dx":-3,"keyCode":65535})"},
        Encoding{"profileMinimal",
                 encoder(KXMonitorDisplayProfile{.receiverName = "iMac",
                                                 .panelWidth = 5120,
                                                 .panelHeight = 2880,
                                                 .modeWidth = 2560,
                                                 .modeHeight = 1440,
                                                 .refreshRate = 59.94,
                                                 .hiDPI = true,
                                                 .captureWidth = 5120,
                                                 .captureHeight = 2880,
                                                 .supportsRawNV12 = false}),
                 R"({"receiverName":"iMac","panelWidth":5120,"panelHeight":2880,"modeWidth":2560,)"
                 R"("modeHeight":1440,"refreshRate":59.94,"hiDPI":true,"captureWidth":5120,"captureHeight":2880,)"
                 R"("supportsRawNV12":false})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeMonitorRecordTest, NonFiniteLevelIsNotSent) {
  for (double level :
       {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(encodeMonitorRecord(KXMonitorBrightness{level}));
    EXPECT_FALSE(encodeMonitorRecord(KXMonitorVolume{level}));
    EXPECT_FALSE(makeControlPacket(KXMonitorVolume{level}));
  }
}

TEST(MakeControlPacketTest, FramesTheRecordAsItsPacketType) {
  const auto frame = makeControlPacket(KXMonitorHeartbeat{1});
  ASSERT_TRUE(frame);
  EXPECT_EQ(vectorOf(*frame), frameBytes(15, 0x30, R"({"sequence":1})"));
  EXPECT_EQ(vectorOf(*makeControlPacket(KXMonitorReceiverView{"sender", std::nullopt})),
            frameBytes(18, 0x3D, R"({"view":"sender"})"));
}

TEST(RoundTripTest, ClipboardTextReadsBackUnchanged) {
  const KXMonitorClipboard clipboard{"a/b\\c \"d\"\t\x01 é中 </script>"};
  const auto json = encodeMonitorRecord(clipboard);
  ASSERT_TRUE(json);
  EXPECT_EQ(decode<KXMonitorClipboard>(*json), clipboard);
}

TEST(RoundTripTest, ProfileWithEveryMemberReadsBackUnchanged) {
  const KXMonitorDisplayProfile profile{"Receiver \"R\"",
                                        5120,
                                        2880,
                                        2560,
                                        1440,
                                        120.5,
                                        true,
                                        3008,
                                        1692,
                                        true,
                                        false,
                                        true,
                                        false,
                                        true,
                                        false,
                                        true,
                                        false,
                                        true,
                                        false,
                                        3008,
                                        1692,
                                        6016,
                                        3384,
                                        2560,
                                        1440};
  const auto json = encodeMonitorRecord(profile);
  ASSERT_TRUE(json);
  EXPECT_EQ(decode<KXMonitorDisplayProfile>(*json), profile);
}

// Reading

struct Reading {
  const char* json;
  std::optional<KXMonitorInputEvent> event;
};

class DecodeInputEventTest : public ::testing::TestWithParam<Reading> {};

TEST_P(DecodeInputEventTest, AppliesTheStrictRules) {
  EXPECT_EQ(decode<KXMonitorInputEvent>(GetParam().json), GetParam().event) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeInputEventTest,
    ::testing::Values(
        Reading{R"({"kind":"move","dx":-3,"dy":12})", KXMonitorInputEvent{.kind = "move", .dx = -3, .dy = 12}},
        Reading{R"({"kind":"keyDown","keyCode":65535})", KXMonitorInputEvent{.kind = "keyDown", .keyCode = 65535}},
        Reading{R"({"keyCode":0,"kind":"keyUp"})", KXMonitorInputEvent{.kind = "keyUp", .keyCode = 0}},
        Reading{R"( {"kind":"leftUp","extra":[1,{"a":null}],"clickCount":2} )", KXMonitorInputEvent{.kind = "leftUp"}},
        Reading{R"({"kind":"scroll","scrollX":null,"scrollY":-9223372036854775808})",
                KXMonitorInputEvent{.kind = "scroll", .scrollY = std::numeric_limits<std::int64_t>::min()}},
        Reading{R"({"kind":"move","dx":2.0,"dy":-1e3})", KXMonitorInputEvent{.kind = "move", .dx = 2, .dy = -1000}},
        Reading{R"({"kind":"move","dx":9223372036854775807})",
                KXMonitorInputEvent{.kind = "move", .dx = std::numeric_limits<std::int64_t>::max()}},
        // Refused: missing, null or wrong-kind required member.
        Reading{R"({"dx":1})", std::nullopt}, Reading{R"({"kind":null})", std::nullopt},
        Reading{R"({"kind":7})", std::nullopt}, Reading{R"({"Kind":"move"})", std::nullopt},
        // Refused: optional member of the wrong kind, a fraction, or outside the member's width.
        Reading{R"({"kind":"move","dx":"1"})", std::nullopt}, Reading{R"({"kind":"move","dx":true})", std::nullopt},
        Reading{R"({"kind":"move","dx":1.5})", std::nullopt}, Reading{R"({"kind":"move","dx":[1]})", std::nullopt},
        Reading{R"({"kind":"move","dx":9223372036854775808})", std::nullopt},
        Reading{R"({"kind":"move","dx":-9223372036854775809})", std::nullopt},
        Reading{R"({"kind":"move","dx":9.3e18})", std::nullopt},
        Reading{R"({"kind":"keyDown","keyCode":-1})", std::nullopt},
        Reading{R"({"kind":"keyDown","keyCode":65536})", std::nullopt},
        Reading{R"({"kind":"keyDown","keyCode":36.5})", std::nullopt},
        // Refused: not exactly one JSON object.
        Reading{"", std::nullopt}, Reading{"null", std::nullopt}, Reading{R"(["kind","move"])", std::nullopt},
        Reading{R"("{\"kind\":\"move\"}")", std::nullopt}, Reading{R"({"kind":"move"}x)", std::nullopt},
        Reading{R"({"kind":"move"}{})", std::nullopt}, Reading{R"({"kind":"move")", std::nullopt},
        Reading{R"({"kind":"move",})", std::nullopt}, Reading{"{\"kind\":\"mo\xFFve\"}", std::nullopt},
        Reading{R"({"kind":"move","dx":1e400})", std::nullopt}));

TEST(DecodeMonitorRecordTest, UnsignedWidthsAreChecked) {
  EXPECT_EQ(decode<KXMonitorHeartbeat>(R"({"sequence":18446744073709551615})"),
            KXMonitorHeartbeat{18446744073709551615u});
  EXPECT_FALSE(decode<KXMonitorHeartbeat>(R"({"sequence":18446744073709551616})"));
  EXPECT_FALSE(decode<KXMonitorHeartbeat>(R"({"sequence":-1})"));
  EXPECT_EQ(decode<KXMonitorCreateSessionAck>(R"({"accepted":true,"displayName":"d","displayID":4294967295})"),
            (KXMonitorCreateSessionAck{true, "d", 4294967295u}));
  EXPECT_FALSE(decode<KXMonitorCreateSessionAck>(R"({"accepted":true,"displayName":"d","displayID":4294967296})"));
}

TEST(DecodeMonitorRecordTest, BooleansAreOnlyTrueOrFalse) {
  EXPECT_EQ(decode<KXMonitorDisplayTweaks>(R"({"nightShift":true,"trueTone":false})"),
            (KXMonitorDisplayTweaks{true, false}));
  EXPECT_FALSE(decode<KXMonitorDisplayTweaks>(R"({"nightShift":1,"trueTone":false})"));
  EXPECT_FALSE(decode<KXMonitorDisplayTweaks>(R"({"nightShift":"true","trueTone":false})"));
  EXPECT_FALSE(decode<KXMonitorDisplayTweaks>(R"({"nightShift":true})"));
}

TEST(DecodeMonitorRecordTest, ReceiverViewReasonNullReadsAsAbsent) {
  EXPECT_EQ(decode<KXMonitorReceiverView>(R"({"view":"sender","reason":null})"),
            (KXMonitorReceiverView{"sender", std::nullopt}));
  EXPECT_EQ(decode<KXMonitorReceiverView>(R"({"view":"ownDesktop","reason":"user"})"),
            (KXMonitorReceiverView{"ownDesktop", "user"}));
  EXPECT_FALSE(decode<KXMonitorReceiverView>(R"({"view":"sender","reason":0})"));
}

TEST(DecodeMonitorRecordTest, RejectReasonMayBeEmpty) {
  EXPECT_EQ(decode<RejectPayload>(R"({"reason":""})"), RejectPayload{""});
  EXPECT_EQ(decode<RejectPayload>(R"({"reason":"invalid_pin"})"), RejectPayload{"invalid_pin"});
  EXPECT_FALSE(decode<RejectPayload>(R"({"reason":null})"));
  EXPECT_FALSE(decode<RejectPayload>("not json"));
}

TEST(DecodeMonitorRecordTest, ButtonEventReadsTheClickCountOfTheSamePayload) {
  const char* json = R"({"kind":"leftDown","dx":0,"clickCount":2})";
  EXPECT_EQ(decode<KXMonitorInputButtonEvent>(json), (KXMonitorInputButtonEvent{"leftDown", 2}));
  EXPECT_EQ(decode<KXMonitorInputEvent>(json), (KXMonitorInputEvent{.kind = "leftDown", .dx = 0}));
}

TEST(DecodeMonitorRecordTest, EscapedStringsAreUnescaped) {
  EXPECT_EQ(decode<KXMonitorClipboard>(R"({"text":"a\/b\u00e9\ud83d\ude00\n"})"), KXMonitorClipboard{"a/bé😀\n"});
  EXPECT_FALSE(decode<KXMonitorClipboard>(R"({"text":"\ud800"})"));
}

// A record of exactly `bytes` bytes: {"view":"sender","reason":"xxx…"}.
std::string viewRecordOfSize(std::size_t bytes) {
  const std::string head = R"({"view":"sender","reason":")";
  const std::string tail = R"("})";
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// `depth` nested arrays inside the record's own object.
std::string recordNestedTo(int depth) {
  return R"({"view":"sender","deep":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(DecodeMonitorRecordTest, RecordsOverSixtyFourKiBOrSixteenLevelsAreRefused) {
  EXPECT_TRUE(decode<KXMonitorReceiverView>(viewRecordOfSize(kMonitorRecordMaxBytes)));
  EXPECT_FALSE(decode<KXMonitorReceiverView>(viewRecordOfSize(kMonitorRecordMaxBytes + 1)));
  EXPECT_TRUE(decode<KXMonitorReceiverView>(recordNestedTo(16)));
  EXPECT_FALSE(decode<KXMonitorReceiverView>(recordNestedTo(17)));
  // Brackets inside strings (also after an escaped quote) are text, not nesting.
  const std::string inString = R"({"view":"sender","reason":"\")" + std::string(40, '[') + R"("})";
  EXPECT_TRUE(decode<KXMonitorReceiverView>(inString));
  // A run of openings is refused without being parsed.
  EXPECT_FALSE(decode<KXMonitorReceiverView>(std::string(1 << 20, '[')));
}

// Display profile

constexpr const char* kRequiredProfileMembers =
    R"("receiverName":"iMac","panelWidth":2560,"panelHeight":1440,"modeWidth":2560,"modeHeight":1440,)"
    R"("hiDPI":false,"captureWidth":2560,"captureHeight":1440)";

std::optional<KXMonitorDisplayProfile> decodeProfile(const std::string& members) {
  return decode<KXMonitorDisplayProfile>("{" + std::string(kRequiredProfileMembers) + members + "}");
}

TEST(DecodeDisplayProfileTest, RequiredMembersAloneDecodeWithAnIntegerRefreshRate) {
  const auto profile = decodeProfile(R"(,"refreshRate":60)");
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->refreshRate, 60.0);
  EXPECT_EQ(profile->receiverName, "iMac");
  EXPECT_FALSE(profile->supportsHEVCDecode);
  EXPECT_FALSE(profile->logicalWidth);
  EXPECT_FALSE(profile->exactModeHeight);
}

TEST(DecodeDisplayProfileTest, MissingRefreshRateIsRefused) { EXPECT_FALSE(decodeProfile("")); }

TEST(DecodeDisplayProfileTest, NumericHiDPIIsRefused) {
  std::string json = std::string("{") + kRequiredProfileMembers + R"(,"refreshRate":60})";
  json.replace(json.find("\"hiDPI\":false"), 13, "\"hiDPI\":1");
  EXPECT_FALSE(decode<KXMonitorDisplayProfile>(json));
}

TEST(DecodeDisplayProfileTest, UnknownMembersAreDropped) {
  const auto profile = decodeProfile(R"(,"refreshRate":59.94,"supportsHoloDisplay":true,"supportsRawNV12":true)");
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->refreshRate, 59.94);
  EXPECT_EQ(profile->supportsRawNV12, true);
}

TEST(DecodeDisplayProfileTest, SizeMembersAndNullFlagsRead) {
  const auto profile =
      decodeProfile(R"(,"refreshRate":60,"supportsNightShift":null,"logicalWidth":1920,"logicalHeight":1080,)"
                    R"("backingWidth":1920,"backingHeight":1080,"exactModeWidth":2560,"exactModeHeight":1440)");
  ASSERT_TRUE(profile);
  EXPECT_FALSE(profile->supportsNightShift);
  EXPECT_EQ(profile->logicalWidth, 1920);
  EXPECT_EQ(profile->exactModeHeight, 1440);
  EXPECT_FALSE(decodeProfile(R"(,"refreshRate":60,"logicalWidth":"1920")"));
  EXPECT_FALSE(decodeProfile(R"(,"refreshRate":"60")"));
}

}  // namespace
