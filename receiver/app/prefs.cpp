#include "receiver/app/prefs.h"

#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/defaults/defaults.h"

namespace {

// 8-4-4-4-12 hex digits with hyphens; rewritten in upper case into `out` (37 bytes).
bool canonical_uuid(const std::string& text, char out[KX_UUID_CHARS + 1]) {
  if (text.size() != KX_UUID_CHARS) return false;
  for (std::size_t i = 0; i < KX_UUID_CHARS; ++i) {
    const char c = text[i];
    const bool hyphen_slot = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_slot ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  out[KX_UUID_CHARS] = '\0';
  return true;
}

// A random (version 4) UUID in upper case.
void new_uuid(char out[KX_UUID_CHARS + 1]) {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::snprintf(out, KX_UUID_CHARS + 1, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

}  // namespace

int kx_prefs_receiver_id(qv::defaults::Domain& domain, char* out, std::size_t size) {
  out[0] = '\0';
  char id[KX_UUID_CHARS + 1];
  const auto stored = domain.string(KX_PREFS_RECEIVER_ID);
  if (stored && canonical_uuid(*stored, id)) {
    std::snprintf(out, size, "%s", id);
    return 0;
  }
  if (sodium_init() < 0) return -1;
  new_uuid(id);
  if (!domain.set(KX_PREFS_RECEIVER_ID, std::string(id))) return -1;
  std::snprintf(out, size, "%s", id);
  return 0;
}
