#pragma once
// Who drives whom: nobody, this Mac drives the receiver, or the receiver drives this Mac. Raw values are
// the case names (stored and sent in packet 0x34).

#include <optional>
#include <string_view>

enum class KXInputControlRole { off, senderMaster, receiverMaster };

constexpr std::string_view rawValue(KXInputControlRole role) {
  switch (role) {
    case KXInputControlRole::senderMaster:
      return "senderMaster";
    case KXInputControlRole::receiverMaster:
      return "receiverMaster";
    case KXInputControlRole::off:
      break;
  }
  return "off";
}
