#pragma once
// Service types and names no other test process uses: tests run in parallel against one avahi-daemon.

#include <unistd.h>

#include <string>

namespace qv::dnssd::test {

inline std::string uniqueSuffix() {
  static int counter = 0;
  return std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// "_qv<pid>-<n>._tcp": at most 15 characters in the service name, as the rules allow.
inline std::string uniqueType() { return "_qv" + uniqueSuffix() + "._tcp"; }

inline std::string uniqueName(const std::string& stem) { return stem + " " + uniqueSuffix(); }

}  // namespace qv::dnssd::test
