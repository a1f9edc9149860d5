#pragma once
// One usable local IPv4 link of the sender, its identity and its display texts.

#include <cstddef>
#include <optional>
#include <string>

#include "sender/model/transport_kind.h"
#include "sender/texts/display_sender_language.h"

// The user-visible name of a transport kind.
std::string title(KXTransportKind kind, KXDisplaySenderLanguage language);

struct KXLocalLinkInterface {
  std::string name;
  std::string ip;
  KXTransportKind transportKind = KXTransportKind::networkLink;
  std::optional<std::string> netmask;

  // "<transport raw value>|<name>|<ip>".
  std::string id() const;
  // "<name> · <ip> · <title>"; a direct cable link shows the direct-cable title.
  std::string displayText(KXDisplaySenderLanguage language) const;
  static std::string directCableTitle(KXDisplaySenderLanguage language);

  bool operator==(const KXLocalLinkInterface&) const = default;
};

// The detection order: network links before Thunderbolt Bridge links, then link-local addresses first,
// then by name, then by address as text.
bool detectionOrderBefore(const KXLocalLinkInterface& a, const KXLocalLinkInterface& b);

template <>
struct std::hash<KXLocalLinkInterface> {
  std::size_t operator()(const KXLocalLinkInterface& link) const noexcept;
};
