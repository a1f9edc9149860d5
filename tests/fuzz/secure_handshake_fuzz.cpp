// The handshake parsers: the input is a hello (first byte odd) or, after a real hello in the mode the
// first byte selects, a challenge. Errors are values of the channel's own error types; nothing else may
// escape, and a failed call must leave no established channel behind.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <system_error>

#include "secure_fuzz_support.h"
#include "sender/link/secure/secure_error.h"
#include "sender/link/secure/secure_library_error.h"

namespace {

secure_fuzz::Fixture& fixture() {
  static secure_fuzz::Fixture instance;
  return instance;
}

KZSecureSession& session() {
  static KZSecureSession instance(*fixture().store);
  return instance;
}

std::optional<std::string_view> pinFor(std::uint8_t selector) {
  if (selector & 2) return std::string_view("12 34 56");
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  KZSecureSession& secure = session();
  secure.reset();
  try {
    if (selector & 1) {
      secure.handleHello(input, pinFor(selector));
    } else {
      const secure_test::Bytes hello = fixture().receiver.hello();
      secure.handleHello(std::span(hello).subspan(5), pinFor(selector));
      secure.handleChallenge(input);
    }
  } catch (const KZSecureError&) {
    if (secure.state() == KZSecureSession::State::established) std::abort();
  } catch (const KZSecureLibraryError&) {
  } catch (const std::system_error&) {
  }
  return 0;
}
