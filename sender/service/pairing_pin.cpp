#include "sender/service/pairing_pin.h"

#include <openssl/rand.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

std::string kxDrawPairingPIN() {
  constexpr std::uint32_t kRange = 1'000'000;
  // The largest multiple of the range below 2^32: values above it are drawn again, so no PIN is likelier.
  constexpr std::uint32_t kLimit = UINT32_MAX - (UINT32_MAX % kRange + 1) % kRange;
  std::uint32_t value = 0;
  do {
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
      throw std::runtime_error("no secure random bytes for the pairing PIN");
  } while (value > kLimit);
  char text[8];
  std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(value % kRange));
  return text;
}

std::string kxFormatPairingPIN(const std::string& pin) {
  std::string digits;
  for (char c : pin)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() != 6) return pin;
  return digits.substr(0, 3) + " " + digits.substr(3);
}
