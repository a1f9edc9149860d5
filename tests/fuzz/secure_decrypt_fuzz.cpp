// The envelope opener on an established channel. Even first byte: the rest is an envelope payload from
// the peer, which must be refused (no one can forge the tag) without moving the expected sequence. Odd
// first byte: the rest is sealed by the peer as a plaintext and must open to exactly its type and payload.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "secure_fuzz_support.h"
#include "sender/link/secure/secure_error.h"

namespace {

secure_fuzz::Fixture& fixture() {
  static secure_fuzz::Fixture instance;
  return instance;
}

KZSecureSession& session() {
  static KZSecureSession instance(*fixture().store);
  static const bool established = fixture().establish(instance);
  if (!established) std::abort();
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  KZSecureSession& secure = session();
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    try {
      secure.decryptPayload(makeBytes(input));
      std::abort();
    } catch (const KZSecureError& e) {
      if (e.code() == KZSecureError::Code::notEstablished) std::abort();
    }
    return 0;
  }
  const secure_test::Bytes payload(input.begin() + 1, input.end());
  const secure_test::Bytes sealed = fixture().receiver.seal(input[0], payload);
  const KZSecureOpenedPacket opened = secure.decryptPayload(makeBytes(std::span(sealed).subspan(5)));
  if (opened.type != packetTypeFromRawValue(input[0])) std::abort();
  if (!std::equal(opened.payload.begin(), opened.payload.end(), payload.begin(), payload.end())) std::abort();
  return 0;
}
