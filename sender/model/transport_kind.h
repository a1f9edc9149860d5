#pragma once
// The kind of link a session uses to reach its receiver. Raw values are the case names (stored, logged).

#include <string_view>

enum class KXTransportKind { thunderboltBridge, networkLink };

constexpr std::string_view rawValue(KXTransportKind kind) {
  return kind == KXTransportKind::networkLink ? "networkLink" : "thunderboltBridge";
}
