#pragma once
// A service-discovery error, returned as a value.

#include <string>

namespace qv::dnssd {

struct Error {
  enum class Kind {
    invalidArgument,  // a name, type or TXT entry the protocol cannot carry
    timeout,          // a resolve got no answer within its time
    daemon,           // avahi reported a failure; `code` holds its error number
  };

  Kind kind = Kind::daemon;
  int code = 0;  // avahi's error number (negative), 0 for the other kinds
  std::string message;

  bool operator==(const Error&) const = default;
};

}  // namespace qv::dnssd
