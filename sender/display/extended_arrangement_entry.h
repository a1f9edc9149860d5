#pragma once
// The stored arrangement of one receiver's extended display: the defaults entry it is written as, how
// an entry reads back, and which stored keys belong to a receiver.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/defaults/defaults.h"
#include "sender/display/desktop_configuration.h"

namespace KXExtendedArrangementEntry {

inline constexpr std::string_view kKeyPrefix = "com.quorvastine.sender.extended-arrangement";

// "dx", "dy": the offset from the main display's origin; "x", "y": the absolute origin.
qv::defaults::Dictionary make(std::int32_t dx, std::int32_t dy, std::int32_t x, std::int32_t y);

// The offset form when "dx" and "dy" are integers within 32 bits, else the absolute form from "x" and
// "y", else none.
std::optional<KXSavedExtendedDisplayArrangement> read(const qv::defaults::Dictionary& entry);

// Whether `key` is an arrangement key whose receiver part is `name` as a whole, bare or after a kind
// ("receiver-", "service-", "host-", "address-"): "A" names "…receiver-A.5120x2880", never "…receiver-AB…"
// nor "…receiver-A-2…".
bool keyNamesReceiver(std::string_view key, std::string_view name);

}  // namespace KXExtendedArrangementEntry
