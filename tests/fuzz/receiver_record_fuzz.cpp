// A receiver's TXT record from the network: reading it never fails on garbage, a listed receiver always has an
// address, every address it keeps from the record is a dotted IPv4 address and its texts are valid UTF-8.

#include <cstdlib>

#include "platform/dnssd/txt_record.h"
#include "sender/service/types/connection_diagnostics.h"
#include "sender/service/types/receiver_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qv::dnssd::TxtData txt(data, data + size);
  const auto receiver = parseReceiverRecord("R", std::nullopt, {}, txt);
  if (!receiver) return 0;
  if (receiver->preferredIP.empty()) std::abort();
  for (const std::string* address : {&receiver->preferredIP, &receiver->thunderboltIP, &receiver->usbIP,
                                     &receiver->networkIP, &receiver->ethernetIP, &receiver->wifiIP}) {
    if (!address->empty() && !KXConnectionDiagnostics::ipv4Octets(*address)) std::abort();
  }
  for (const std::string* text : {&receiver->receiverName, &receiver->panelSummary, &receiver->version,
                                  &receiver->connectRequestToken, &receiver->connectTargetSenderID}) {
    if (qv::dnssd::utf8WithReplacement(*text) != *text) std::abort();
  }
  if (!receiver->receiverID.empty() && canonicalUUID(receiver->receiverID) != receiver->receiverID) std::abort();
  (void)receiver->displayText();
  return 0;
}
