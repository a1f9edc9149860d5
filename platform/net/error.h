#pragma once
// A connection error: a POSIX errno or a resolver (getaddrinfo) code.

#include <string>
#include <string_view>

namespace qv::net {

struct Error {
  enum class Domain { posix, dns };

  Domain domain = Domain::posix;
  int code = 0;

  static Error posix(int errnoValue) { return {Domain::posix, errnoValue}; }
  // The error every pending operation completes with when the connection is cancelled.
  static Error cancelled();

  // "posix" or "dns".
  std::string_view domainName() const;
  // The system's text for the code, e.g. "Connection refused".
  std::string localizedDescription() const;

  bool operator==(const Error&) const = default;
};

}  // namespace qv::net
