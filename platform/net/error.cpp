#include "platform/net/error.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace qv::net {

Error Error::cancelled() { return posix(ECANCELED); }

std::string_view Error::domainName() const { return domain == Domain::dns ? "dns" : "posix"; }

std::string Error::localizedDescription() const {
  if (domain == Domain::dns) return gai_strerror(code);
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);  // the GNU variant returns the text
}

}  // namespace qv::net
