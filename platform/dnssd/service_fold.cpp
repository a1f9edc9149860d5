#include "platform/dnssd/service_fold.h"

#include "platform/dnssd/log_text.h"
#include "platform/log/log.h"

namespace qv::dnssd {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("com.quorvastine.platform", "dnssd");
  return instance;
}

}  // namespace

ServiceFold::Change ServiceFold::add(const std::string& name, const std::string& domain, int interface,
                                     int protocol) {
  auto found = services_.find(name);
  if (found != services_.end()) {
    found->second.instances.emplace(interface, protocol);
    return Change::none;
  }
  if (services_.size() >= kMaxTrackedServices) {
    if (!full_) {
      logger().notice("dnssd: tracking " + std::to_string(kMaxTrackedServices) +
                      " services already; ignoring new ones, first \"" + logText(name) + "\"");
      full_ = true;
    }
    return Change::none;
  }
  services_.emplace(name, Service{domain, {{interface, protocol}}});
  return Change::appeared;
}

ServiceFold::Change ServiceFold::remove(const std::string& name, int interface, int protocol) {
  auto found = services_.find(name);
  if (found == services_.end()) return Change::none;
  found->second.instances.erase({interface, protocol});
  if (!found->second.instances.empty()) return Change::none;
  services_.erase(found);
  full_ = false;
  return Change::vanished;
}

std::vector<std::pair<std::string, std::string>> ServiceFold::clear() {
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto& [name, service] : services_) names.emplace_back(name, service.domain);
  services_.clear();
  full_ = false;
  return names;
}

}  // namespace qv::dnssd
