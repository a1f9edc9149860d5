#pragma once
// Folds the per-interface, per-protocol reports of a browse into one service per name, and bounds how many
// names a browse tracks: the network decides how many services exist, so past kMaxTrackedServices new names
// are ignored (one log line each time the bound is reached).

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/dnssd/dnssd.h"

namespace qv::dnssd {

class ServiceFold {
 public:
  enum class Change { none, appeared, vanished };

  // One report of `name` on (interface, protocol); `domain` is kept from the first report.
  Change add(const std::string& name, const std::string& domain, int interface, int protocol);
  Change remove(const std::string& name, int interface, int protocol);

  // Forgets everything and returns the (name, domain) of each service that was tracked.
  std::vector<std::pair<std::string, std::string>> clear();

 private:
  struct Service {
    std::string domain;
    std::set<std::pair<int, int>> instances;
  };
  std::map<std::string, Service> services_;
  bool full_ = false;
};

}  // namespace qv::dnssd
