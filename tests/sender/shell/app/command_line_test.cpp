// The program's command line as the automation reads it: options it knows with their values, URLs of its
// scheme, and what it refuses before anything starts.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "sender/shell/app/command_line.h"

namespace {

std::string answered(const std::vector<std::string>& arguments) {
  const KXCommandLineAnswer answer = kxReadCommandLine(arguments);
  if (std::holds_alternative<KXCommandLineRun>(answer)) return "run";
  if (std::holds_alternative<KXCommandLineHelp>(answer)) return "help";
  if (std::holds_alternative<KXCommandLineVersion>(answer)) return "version";
  return std::get<KXCommandLineUnusable>(answer).reason;
}

TEST(SenderCommandLine, ReadsWhatTheAutomationTakes) {
  const struct {
    std::vector<std::string> arguments;
    std::string answer;
  } cases[] = {
      {{}, "run"},
      {{"--connect", "--receiver", "Studio iMac", "--retry", "--mode", "extended"}, "run"},
      {{"--CONNECT", "--Local-IP", "10.0.0.2", "--preset", "standard1080p"}, "run"},
      {{"--disconnect", "--session", "2"}, "run"},
      {{"QUORVASTINE://connect?receiver=auto"}, "run"},
      {{"--permission-status"}, "run"},
      // A value that looks like an option is still the option's value, as the automation reads it.
      {{"--connect", "--receiver", "-weird-name"}, "run"},
      {{"--connect", "--help"}, "help"},
      {{"-h"}, "help"},
      {{"--version", "--bogus"}, "version"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--connect", "--recevier", "x"}, "unknown option '--recevier'"},
      {{"-platform", "xcb"}, "unknown option '-platform'"},
      {{"Studio"}, "unexpected argument 'Studio'"},
      {{"--connect", "--retry", "--receiver", "a", "b"}, "unexpected argument 'b'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(answered(c.arguments), c.answer);
  }
}

}  // namespace
