#pragma once
// The identity a virtual display is described with: one per receiver and panel size for the extended
// desktop, one fixed identity for mirroring.

#include <cstdint>
#include <string>
#include <string_view>

#include "sender/model/capture_types.h"

struct KXVirtualDisplayIdentity {
  std::uint32_t productID = 0;
  std::uint32_t serialNumber = 0;
  std::string name;
  bool operator==(const KXVirtualDisplayIdentity&) const = default;

  static std::uint32_t djb2(std::string_view text);
  // `receiverKey`: the receiver's identity and panel size; unused for the mirror identity.
  static KXVirtualDisplayIdentity forSource(KXDisplayCaptureSource source, std::string_view receiverKey);
};

// Our virtual displays carry this vendor ID.
inline constexpr std::uint32_t kVirtualDisplayVendorID = 0xEEEE;
