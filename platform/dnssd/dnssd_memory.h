#pragma once
// An in-process registry for tests: one network shared by everything made through it, with the avahi backend's
// rules (one report per service name, at most kMaxTrackedServices per browse, collision names, TXT in place,
// results through the executor). A resolve that would time out fails at once. Tests announce the services of
// other hosts and read what is on the network.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dnssd/dnssd.h"

namespace qv::dnssd {

struct MemoryNetwork;

class MemoryRegistry : public Registry {
 public:
  struct Host {
    std::string hostName = "memory.local";
    std::vector<std::string> addresses{"127.0.0.1"};  // dotted IPv4
    std::vector<int> interfaces{1};
  };

  // A service as it is on the network.
  struct Announcement {
    ServiceRef service;
    Host host;
    std::uint16_t port = 0;
    TxtData txt;
    bool resolvable = true;  // false: resolves time out
  };

  // `host` is the machine that services registered through this registry run on (by default Host{}).
  explicit MemoryRegistry(Executor executor);
  MemoryRegistry(Executor executor, Host host);
  ~MemoryRegistry() override;

  Created<Registration> registerService(const ServiceOffer& offer, RegistrationHandlers handlers) override;
  Created<Operation> browse(std::string_view type, BrowseHandlers handlers) override;
  Created<Operation> resolve(const ServiceRef& service, ResolveHandler handler) override;
  Created<Operation> watchTxt(const ServiceRef& service, TxtWatchHandlers handlers) override;

  // A service of another host; announcing its name again replaces it. Fails for a name a registration holds.
  std::variant<std::monostate, Error> announce(const Announcement& announcement);
  // Takes an announced service off every interface, or off one.
  void withdraw(const ServiceRef& service);
  void withdraw(const ServiceRef& service, int interface);

  std::optional<Announcement> find(const ServiceRef& service) const;
  int registrationsMade() const;  // registerService calls that succeeded
  int txtUpdatesMade() const;     // Registration::updateTxt calls that succeeded

 private:
  void withdrawFrom(const std::pair<std::string, std::string>& typeAndName, const std::vector<int>& interfaces);

  std::shared_ptr<MemoryNetwork> network_;
};

}  // namespace qv::dnssd
