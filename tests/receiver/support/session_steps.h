#pragma once
// Steps many receiver tests share: a trusted sender's handshake and session up to its hello, and reading the
// sealed frames of one type.

#include <optional>
#include <string>
#include <vector>

#include "receiver_harness.h"

namespace qvtest {

// Trusts `sender` and completes the handshake.
bool trusted_handshake(ReceiverHarness& r, SenderPeer& sender);
// The trusted handshake, then takes the display profile and sends the session hello.
bool start_session(ReceiverHarness& r, SenderPeer& sender);
// The payloads (as text) of the sealed frames of `type`: pumps until `expected` of them arrived (at most
// 2 s), then a few passes more, so that a frame too many shows.
std::vector<std::string> app_texts(ReceiverHarness& r, SenderPeer& sender, std::uint8_t type, std::size_t expected);

}  // namespace qvtest
