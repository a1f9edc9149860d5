// The receive loop before and during the handshake: the input is cut into reads of varying size and fed
// to a fresh loop and channel. Nothing may escape the loop, and it ends the link at most once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "secure_fuzz_support.h"

namespace {

secure_fuzz::Fixture& fixture() {
  static secure_fuzz::Fixture instance;
  return instance;
}

struct CountingDelegate : secure_fuzz::QuietDelegate {
  int endings = 0;
  void endLink(const KZSecureLinkEnding&) override { ++endings; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static KZSecureSession secure(*fixture().store);
  secure.reset();
  CountingDelegate delegate;
  if (data[0] & 1) delegate.pin = "123456";
  KZSecureReceiveLoop loop(secure, delegate);
  auto transport = std::make_shared<secure_fuzz::NullTransport>();
  loop.begin(transport);
  std::size_t at = 1;
  std::size_t step = (data[0] >> 1) + 1;
  while (at < size) {
    const std::size_t count = std::min(step, size - at);
    if (!loop.readCompleted(transport, std::span(data + at, count), false, std::nullopt)) break;
    at += count;
    step = step * 3 % 97 + 1;
  }
  loop.readCompleted(transport, {}, true, std::nullopt);
  if (delegate.endings > 1) std::abort();
  return 0;
}
