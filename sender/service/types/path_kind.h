#pragma once
// The kinds of path to a receiver, the candidates and measurements of the path probe, and the user's path
// preference. Raw values are the case names.

#include <optional>
#include <string>
#include <string_view>

// In priority order, first preferred.
enum class KXConnectionPathKind { thunderbolt, usb, ethernet, wifi };

std::string_view rawValue(KXConnectionPathKind kind);

struct KXConnectionCandidate {
  KXConnectionPathKind kind = KXConnectionPathKind::ethernet;
  std::string localInterfaceName;
  std::string localIP;
  std::string receiverIP;
  bool operator==(const KXConnectionCandidate&) const = default;
};

struct KXConnectionMeasurement {
  KXConnectionCandidate candidate;
  double throughputGbps = 0;
  double connectLatencyMilliseconds = 0;
  bool operator==(const KXConnectionMeasurement&) const = default;
};

enum class KXConnectionPathPreference { automatic, wired, thunderbolt, usb, ethernet, wifi };

// The preference a word names (blanks, "-", "_" and case ignored); none for any other text.
// The case name, as the path kinds' raw values are.
std::string_view rawValue(KXConnectionPathPreference preference);
std::optional<KXConnectionPathPreference> parseConnectionPathPreference(const std::optional<std::string>& text);
// Whether a measurement of `kind` counts under `preference`.
bool allows(KXConnectionPathPreference preference, KXConnectionPathKind kind);
