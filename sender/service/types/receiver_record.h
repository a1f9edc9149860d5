#pragma once
// A receiver's discovery record (its TXT keys) read into a KXDiscoveredReceiver. The record is peer input:
// undecodable data gives none, values are UTF-8 with U+FFFD for invalid bytes, and an address key that is
// not a dotted IPv4 address reads as empty.

#include <optional>
#include <string>
#include <vector>

#include "platform/dnssd/txt_record.h"
#include "sender/service/types/discovered_receiver.h"

// None when the data is not TXT data or the receiver has no address at all.
std::optional<KXDiscoveredReceiver> parseReceiverRecord(const std::string& serviceName,
                                                        const std::optional<std::string>& hostName,
                                                        const std::vector<std::string>& resolvedIPv4Addresses,
                                                        const qv::dnssd::TxtData& txt);

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case for a UUID text of either case; empty otherwise.
std::string canonicalUUID(const std::string& text);
