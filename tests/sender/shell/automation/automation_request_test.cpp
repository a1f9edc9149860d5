#include "sender/shell/automation/automation_request.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Input = KXAutomationInput;
using Parameters = KXAutomationParameters;

struct ArgumentCase {
  std::vector<std::string> arguments;
  std::optional<KXAutomationRequest> expected;
};

TEST(AutomationRequest, ArgumentWalk) {
  const std::vector<ArgumentCase> cases = {
      {{"--session", "2", "--connect"}, KXAutomationRequest{"connect", {{"session", "2"}}}},
      {{"--connect", "--session"}, KXAutomationRequest{"connect", {{"session", ""}}}},
      {{"--receiver", "--connect"}, KXAutomationRequest{"connect", {{"receiver", ""}}}},
      {{"--CONNECT", "x"}, std::nullopt},
      {{"--CONNECT", "x", "--disconnect"}, KXAutomationRequest{"disconnect", {{"connect", "x"}}}},
      {{"--connect", "--disconnect"}, KXAutomationRequest{"disconnect", {}}},
      {{"--disconnect", "--connect"}, KXAutomationRequest{"connect", {}}},
      {{"--Retry", "--connect"}, KXAutomationRequest{"connect", {{"retry", ""}}}},
      {{"--preset", "4k", "--preset", "5k", "--connect"}, KXAutomationRequest{"connect", {{"preset", "5k"}}}},
      {{"-x", "stray", "--connect", "--mode", "-mirror"}, KXAutomationRequest{"connect", {{"mode", "-mirror"}}}},
      {{"--session", "2"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const ArgumentCase& item : cases) {
    EXPECT_EQ(Input::fromArguments(item.arguments), item.expected) << ::testing::PrintToString(item.arguments);
  }
}

TEST(AutomationRequest, URLs) {
  struct Case {
    const char* url;
    std::optional<KXAutomationRequest> expected;  // none: not a request
  };
  const std::vector<Case> cases = {
      {"QUORVASTINE://CONNECT?Session=1", KXAutomationRequest{"connect", {{"session", "1"}}}},
      {"quorvastine://connect?retry", KXAutomationRequest{"connect", {}}},
      {"quorvastine://connect?retry=", KXAutomationRequest{"connect", {{"retry", ""}}}},
      {"quorvastine://connect?session=1&session=3", KXAutomationRequest{"connect", {{"session", "3"}}}},
      {"quorvastine:connect", KXAutomationRequest{"", {}}},
      {"quorvastine://disconnect", KXAutomationRequest{"disconnect", {}}},
      {"quorvastine://connect?receiver=Studio%20Mac&path=thunderbolt",
       KXAutomationRequest{"connect", {{"receiver", "Studio Mac"}, {"path", "thunderbolt"}}}},
      {"quorvastine://connect?receiver=a%0Ab", KXAutomationRequest{"connect", {{"receiver", "a\nb"}}}},
      {"https://connect?session=1", std::nullopt},
      {"connect", std::nullopt},
  };
  for (const Case& item : cases) {
    const Input::URLReading reading = Input::fromURL(QString::fromUtf8(item.url));
    const auto* request = std::get_if<KXAutomationRequest>(&reading);
    if (item.expected) {
      ASSERT_NE(request, nullptr) << item.url;
      EXPECT_EQ(*request, *item.expected) << item.url;
    } else {
      EXPECT_TRUE(std::holds_alternative<Input::NotAutomationURL>(reading)) << item.url;
    }
  }
  EXPECT_TRUE(std::holds_alternative<Input::UnreadableURL>(Input::fromURL("quorvastine://con nect")));
  EXPECT_TRUE(Input::isAutomationURL("Quorvastine:connect"));
  EXPECT_FALSE(Input::isAutomationURL("quorvastine"));
  EXPECT_FALSE(Input::isAutomationURL("--receiver"));
}

TEST(AutomationRequest, Flags) {
  for (const char* value : {" NO ", "0", "\toff\n", "false"}) EXPECT_FALSE(Input::flagEnabled(std::string(value))) << value;
  for (const char* value : {"yes", "2", "", "1"}) EXPECT_TRUE(Input::flagEnabled(std::string(value))) << value;
  EXPECT_FALSE(Input::flagEnabled(std::nullopt));
  const Parameters both = {{"retry", "0"}, {"autoreconnect", "1"}};
  EXPECT_FALSE(Input::flagEnabled(Input::firstPresent(both, {"retry", "autoreconnect", "auto-reconnect"})));
  const Parameters alias = {{"auto-reconnect", ""}};
  EXPECT_TRUE(Input::flagEnabled(Input::firstPresent(alias, {"retry", "autoreconnect", "auto-reconnect"})));
}

TEST(AutomationRequest, Words) {
  EXPECT_EQ(Input::parseTransport("Network"), KXTransportKind::networkLink);
  EXPECT_EQ(Input::parseTransport("LINK"), KXTransportKind::networkLink);
  EXPECT_EQ(Input::parseTransport("usb"), KXTransportKind::thunderboltBridge);
  EXPECT_EQ(Input::parseTransport(" net"), KXTransportKind::thunderboltBridge);

  EXPECT_EQ(Input::parseMode("EXT"), KXDisplayCaptureSource::extendedDesktop);
  EXPECT_EQ(Input::parseMode("Mirrored"), KXDisplayCaptureSource::desktopMirror);
  EXPECT_EQ(Input::parseMode("Desktop-Mirror"), std::nullopt);
  EXPECT_EQ(Input::parseMode(" mirror"), std::nullopt);

  using P = KXDisplayCapturePreset;
  EXPECT_EQ(Input::parsePreset("4K"), P(P::crisp2160p60));
  EXPECT_EQ(Input::parsePreset("native5k"), P(P::native5k));
  EXPECT_EQ(Input::parsePreset("native5k60Experimental"), P(P::native5k60Experimental));
  EXPECT_EQ(Input::parsePreset("native5k60experimental"), std::nullopt);
  EXPECT_EQ(Input::parsePreset("Retina4K60"), P(P::retina4k60));
  EXPECT_EQ(Input::parsePreset("Standard1080p"), std::nullopt);
  EXPECT_EQ(Input::parsePreset("iMac4.5K"), P(P::retina4_5k60));
  EXPECT_EQ(Input::parsePreset("8k"), std::nullopt);
}

TEST(AutomationRequest, SessionIndex) {
  using Index = Input::SessionIndex;
  struct Case {
    std::optional<std::string> value;
    std::size_t count;
    bool createDefault;
    Index expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 0, true, std::size_t{0}},
      {"", 3, false, Input::NoSession{}},
      {std::nullopt, 3, false, Input::NoSession{}},
      {"2", 3, false, std::size_t{1}},
      {"+2", 3, false, std::size_t{1}},
      {" 2", 3, false, Input::InvalidSession{}},
      {"2 ", 3, false, Input::InvalidSession{}},
      {"0", 3, false, Input::InvalidSession{}},
      {"-1", 3, false, Input::InvalidSession{}},
      {"4", 3, false, Input::InvalidSession{}},
      {"x", 3, false, Input::InvalidSession{}},
      {"+", 3, false, Input::InvalidSession{}},
      {"1", 0, true, std::size_t{0}},
      {"1", 0, false, Input::InvalidSession{}},
      {"2", 0, true, Input::InvalidSession{}},
      {"99999999999999999999", 3, false, Input::InvalidSession{}},
      {"-9223372036854775808", 3, false, Input::InvalidSession{}},
  };
  for (const Case& item : cases) {
    const Index result = Input::resolveSessionIndex(item.value, item.count, item.createDefault);
    EXPECT_EQ(result.index(), item.expected.index()) << item.value.value_or("<absent>");
    if (const auto* index = std::get_if<std::size_t>(&item.expected)) {
      EXPECT_EQ(std::get<std::size_t>(result), *index) << item.value.value_or("<absent>");
    }
  }
}

}  // namespace
