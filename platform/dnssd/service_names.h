#pragma once
// The name rules both backends apply: service types "_name._tcp" or "_name._udp" (one DNS label of letters,
// digits and hyphens), instance names of 1-63 bytes, the domain "local". A trailing "." is dropped.

#include <string>
#include <string_view>
#include <variant>

#include "platform/dnssd/dnssd.h"

namespace qv::dnssd {

std::variant<std::string, Error> normalizedType(std::string_view type);
std::variant<ServiceRef, Error> normalizedService(const ServiceRef& service);

}  // namespace qv::dnssd
