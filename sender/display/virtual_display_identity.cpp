#include "sender/display/virtual_display_identity.h"

std::uint32_t KXVirtualDisplayIdentity::djb2(std::string_view text) {
  std::uint32_t hash = 5381;
  for (unsigned char byte : text) hash = hash * 33 + byte;
  return hash;
}

KXVirtualDisplayIdentity KXVirtualDisplayIdentity::forSource(KXDisplayCaptureSource source,
                                                             std::string_view receiverKey) {
  if (source == KXDisplayCaptureSource::desktopMirror) return {0x5000, 0x2026, "Quorvastine Mirror"};
  const std::uint32_t hash = djb2(receiverKey);
  return {0x6001u | (hash & 0xFEu), 0x20270100u | (hash & 0x7FFFEu), "Quorvastine"};
}
