// URLs of the sender's scheme come from web pages and launch arguments from anyone who may start the
// program: neither reader may crash, and what they read must keep their own rules (lower-case keys,
// only the two actions from arguments).

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sender/shell/automation/automation_request.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void requireLowerCaseKeys(const KXAutomationParameters& parameters) {
  for (const auto& [key, value] : parameters) {
    for (char c : key) require(!(c >= 'A' && c <= 'Z'));
  }
}

}  // namespace

// The preset names without the rest of the preset table, whose localized titles need the defaults store.
std::optional<KXDisplayCapturePreset> KXDisplayCapturePreset::fromRawValue(std::string_view rawValue) {
  static constexpr std::string_view names[] = {"standard1080p", "smooth1080p60", "standard1440p", "smooth1440p60",
                                               "smooth1800p60", "crisp2160p60",  "retina4k60",    "retina4_5k60",
                                               "native5k",      "native5k60Experimental"};
  for (int i = 0; i < 10; ++i) {
    if (names[i] == rawValue) return KXDisplayCapturePreset(static_cast<Value>(i));
  }
  return std::nullopt;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  const KXAutomationInput::URLReading reading = KXAutomationInput::fromURL(QString::fromUtf8(input.data(), input.size()));
  if (const auto* request = std::get_if<KXAutomationRequest>(&reading)) {
    requireLowerCaseKeys(request->parameters);
    for (const auto& [key, value] : request->parameters) {
      KXAutomationInput::flagEnabled(value);
      KXAutomationInput::parseMode(value);
      KXAutomationInput::parsePreset(value);
      KXAutomationInput::resolveSessionIndex(value, 3, true);
    }
  }

  // The same bytes as arguments, split at NUL bytes.
  std::vector<std::string> arguments(1);
  for (char c : input) {
    if (c == '\0') {
      arguments.emplace_back();
    } else {
      arguments.back().push_back(c);
    }
  }
  if (const auto request = KXAutomationInput::fromArguments(arguments)) {
    require(request->action == "connect" || request->action == "disconnect");
    requireLowerCaseKeys(request->parameters);
  }
  return 0;
}
