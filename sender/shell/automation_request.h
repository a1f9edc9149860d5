#pragma once
// What a launch or a "quorvastine:" URL asks of the automation: an action and its text parameters, and the
// parsers of the parameter values. Keys are lower-case; values are kept as given.

#include <QString>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sender/pipeline/capture_preset.h"
#include "sender/model/capture_types.h"
#include "sender/model/transport_kind.h"

using KXAutomationParameters = std::map<std::string, std::string>;

struct KXAutomationRequest {
  std::string action;
  KXAutomationParameters parameters;
  bool operator==(const KXAutomationRequest&) const = default;
};

class KXAutomationInput {
 public:
  KXAutomationInput() = delete;

  static constexpr const char* kScheme = "quorvastine";

  // The value of the first key of `keys` that is present, even when it is empty.
  static std::optional<std::string> firstPresent(const KXAutomationParameters& parameters,
                                                 std::initializer_list<const char*> keys);

  // The process's arguments without the program: none when neither "--connect" nor "--disconnect" is among
  // them (the last of the two wins).
  static std::optional<KXAutomationRequest> fromArguments(const std::vector<std::string>& arguments);

  struct NotAutomationURL {};
  struct UnreadableURL {};
  // A URL of the sender's scheme (any case); its host is the action and its valued query items the
  // parameters. Text the strict URL reader rejects is unreadable; another scheme is not ours.
  using URLReading = std::variant<KXAutomationRequest, NotAutomationURL, UnreadableURL>;
  static URLReading fromURL(const QString& text);
  // Whether an argument is meant as a URL of the sender's scheme.
  static bool isAutomationURL(const QString& text);

  // Absent → false; "0", "false", "no", "off" (trimmed, any case) → false; every other value → true.
  static bool flagEnabled(const std::optional<std::string>& value);
  static KXTransportKind parseTransport(const std::string& value);
  static std::optional<KXDisplayCaptureSource> parseMode(const std::string& value);
  static std::optional<KXDisplayCapturePreset> parsePreset(const std::string& value);

  struct NoSession {};
  struct InvalidSession {};
  using SessionIndex = std::variant<NoSession, std::size_t, InvalidSession>;
  // The "session" value as a list index: 1-based, a whole decimal number with an optional sign.
  static SessionIndex resolveSessionIndex(const std::optional<std::string>& value, std::size_t sessionCount,
                                          bool createDefaultIfNeeded);
};
