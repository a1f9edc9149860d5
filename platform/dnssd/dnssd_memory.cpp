#include "platform/dnssd/dnssd_memory.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/dnssd/service_fold.h"
#include "platform/dnssd/service_names.h"

namespace qv::dnssd {
namespace {

constexpr int kProtocol = 0;  // the memory network has one protocol

using Key = std::pair<std::string, std::string>;  // type, name

Key keyOf(const ServiceRef& service) { return {service.type, service.name}; }

// Avahi's rule: "name" becomes "name #2", "name #n" becomes "name #n+1".
std::string alternativeName(const std::string& name) {
  const std::size_t mark = name.rfind(" #");
  if (mark != std::string::npos && mark + 2 < name.size() &&
      std::all_of(name.begin() + static_cast<std::ptrdiff_t>(mark) + 2, name.end(),
                  [](char c) { return c >= '0' && c <= '9'; }) &&
      name.size() - mark - 2 < 9) {
    return name.substr(0, mark) + " #" + std::to_string(std::stol(name.substr(mark + 2)) + 1);
  }
  return name + " #2";
}

template <typename Handlers, typename Call>
void post(const Executor& executor, const std::shared_ptr<Handlers>& handlers, Call call) {
  executor([weak = std::weak_ptr<Handlers>(handlers), call = std::move(call)] {
    if (auto live = weak.lock()) call(*live);
  });
}

std::optional<Error> unreadable(const TxtData& txt) {
  if (decodeTxt(txt)) return std::nullopt;
  return Error{Error::Kind::invalidArgument, 0, "not TXT record data"};
}

std::optional<Key> normalizedKey(const ServiceRef& service) {
  auto normalized = normalizedService(service);
  if (std::holds_alternative<Error>(normalized)) return std::nullopt;
  return keyOf(std::get<ServiceRef>(normalized));
}

}  // namespace

struct MemoryBrowse {
  std::string type;
  ServiceFold fold;
  std::shared_ptr<const BrowseHandlers> handlers;
};

struct MemoryWatch {
  ServiceRef service;
  std::optional<TxtData> last;
  std::shared_ptr<const TxtWatchHandlers> handlers;
};

struct MemoryNetwork {
  Executor executor;
  MemoryRegistry::Host host;
  std::map<Key, MemoryRegistry::Announcement> services;
  std::set<Key> registered;
  std::set<MemoryBrowse*> browses;
  std::set<MemoryWatch*> watches;
  int registrationsMade = 0;
  int txtUpdatesMade = 0;

  void seen(const MemoryRegistry::Announcement& service, int interface) {
    for (MemoryBrowse* browse : browses) {
      if (browse->type != service.service.type) continue;
      if (browse->fold.add(service.service.name, service.service.domain, interface, kProtocol) ==
          ServiceFold::Change::appeared) {
        post(executor, browse->handlers, [ref = service.service](const BrowseHandlers& h) { h.added(ref); });
      }
    }
  }

  void gone(const ServiceRef& service, int interface) {
    for (MemoryBrowse* browse : browses) {
      if (browse->type != service.type) continue;
      if (browse->fold.remove(service.name, interface, kProtocol) == ServiceFold::Change::vanished) {
        post(executor, browse->handlers, [ref = service](const BrowseHandlers& h) { h.removed(ref); });
      }
    }
  }

  void txtSeen(const ServiceRef& service, const TxtData& txt) {
    for (MemoryWatch* watch : watches) {
      if (watch->service == service) report(*watch, txt);
    }
  }

  void report(MemoryWatch& watch, const TxtData& txt) {
    if (watch.last == txt) return;
    watch.last = txt;
    post(executor, watch.handlers, [txt](const TxtWatchHandlers& h) { h.changed(txt); });
  }

  // Puts `service` on the network, replacing what was there under its name.
  void put(const MemoryRegistry::Announcement& service) {
    const Key key = keyOf(service.service);
    auto old = services.find(key);
    const std::vector<int> before = old == services.end() ? std::vector<int>{} : old->second.host.interfaces;
    services[key] = service;
    for (int interface : before) {
      if (std::find(service.host.interfaces.begin(), service.host.interfaces.end(), interface) ==
          service.host.interfaces.end()) {
        gone(service.service, interface);
      }
    }
    for (int interface : service.host.interfaces) seen(service, interface);
    txtSeen(service.service, service.txt);
  }

  void take(const ServiceRef& service, const std::vector<int>& interfaces) {
    auto found = services.find(keyOf(service));
    if (found == services.end()) return;
    auto& held = found->second.host.interfaces;
    for (int interface : interfaces) {
      if (std::find(held.begin(), held.end(), interface) == held.end()) continue;
      held.erase(std::find(held.begin(), held.end(), interface));
      gone(service, interface);
    }
    if (held.empty()) services.erase(found);
  }
};

namespace {

class MemoryRegistration : public Registration {
 public:
  MemoryRegistration(std::shared_ptr<MemoryNetwork> network, ServiceRef service,
                     std::shared_ptr<const RegistrationHandlers> handlers)
      : network_(std::move(network)), service_(std::move(service)), handlers_(std::move(handlers)) {}

  ~MemoryRegistration() override {
    network_->registered.erase(keyOf(service_));
    network_->take(service_, network_->host.interfaces);
  }

  std::variant<std::monostate, Error> updateTxt(const TxtData& txt) override {
    if (auto error = unreadable(txt)) return *error;
    auto found = network_->services.find(keyOf(service_));
    if (found == network_->services.end()) return Error{Error::Kind::daemon, 0, "the service is not registered"};
    found->second.txt = txt;
    ++network_->txtUpdatesMade;
    network_->txtSeen(service_, txt);
    return std::monostate{};
  }

  std::string name() const override { return service_.name; }

 private:
  std::shared_ptr<MemoryNetwork> network_;
  ServiceRef service_;
  std::shared_ptr<const RegistrationHandlers> handlers_;
};

class MemoryBrowseHandle : public Operation {
 public:
  MemoryBrowseHandle(std::shared_ptr<MemoryNetwork> network, std::unique_ptr<MemoryBrowse> browse)
      : network_(std::move(network)), browse_(std::move(browse)) {
    network_->browses.insert(browse_.get());
  }
  ~MemoryBrowseHandle() override { network_->browses.erase(browse_.get()); }

 private:
  std::shared_ptr<MemoryNetwork> network_;
  std::unique_ptr<MemoryBrowse> browse_;
};

class MemoryWatchHandle : public Operation {
 public:
  MemoryWatchHandle(std::shared_ptr<MemoryNetwork> network, std::unique_ptr<MemoryWatch> watch)
      : network_(std::move(network)), watch_(std::move(watch)) {
    network_->watches.insert(watch_.get());
  }
  ~MemoryWatchHandle() override { network_->watches.erase(watch_.get()); }

 private:
  std::shared_ptr<MemoryNetwork> network_;
  std::unique_ptr<MemoryWatch> watch_;
};

class MemoryResolveHandle : public Operation {
 public:
  explicit MemoryResolveHandle(std::shared_ptr<const ResolveHandler> handler) : handler_(std::move(handler)) {}

 private:
  std::shared_ptr<const ResolveHandler> handler_;
};

}  // namespace

MemoryRegistry::MemoryRegistry(Executor executor) : MemoryRegistry(std::move(executor), Host{}) {}

MemoryRegistry::MemoryRegistry(Executor executor, Host host)
    : network_(std::make_shared<MemoryNetwork>()) {
  network_->executor = std::move(executor);
  network_->host = std::move(host);
}

MemoryRegistry::~MemoryRegistry() = default;

Created<Registration> MemoryRegistry::registerService(const ServiceOffer& offer, RegistrationHandlers handlers) {
  auto normalized = normalizedService(ServiceRef{offer.name, offer.type});
  if (auto* error = std::get_if<Error>(&normalized)) return *error;
  if (auto error = unreadable(offer.txt)) return *error;
  ServiceRef service = std::get<ServiceRef>(normalized);
  while (network_->services.count(keyOf(service))) service.name = alternativeName(service.name);
  network_->registered.insert(keyOf(service));
  network_->put(Announcement{service, network_->host, offer.port, offer.txt, true});
  ++network_->registrationsMade;
  auto shared = std::make_shared<const RegistrationHandlers>(std::move(handlers));
  post(network_->executor, shared, [name = service.name](const RegistrationHandlers& h) { h.established(name); });
  return std::make_unique<MemoryRegistration>(network_, service, std::move(shared));
}

Created<Operation> MemoryRegistry::browse(std::string_view type, BrowseHandlers handlers) {
  auto normalized = normalizedType(type);
  if (auto* error = std::get_if<Error>(&normalized)) return *error;
  auto browse = std::make_unique<MemoryBrowse>();
  browse->type = std::get<std::string>(normalized);
  browse->handlers = std::make_shared<const BrowseHandlers>(std::move(handlers));
  auto handle = std::make_unique<MemoryBrowseHandle>(network_, std::move(browse));
  for (const auto& [key, service] : network_->services) {
    if (key.first != std::get<std::string>(normalized)) continue;
    for (int interface : service.host.interfaces) network_->seen(service, interface);
  }
  return handle;
}

Created<Operation> MemoryRegistry::resolve(const ServiceRef& service, ResolveHandler handler) {
  auto normalized = normalizedService(service);
  if (auto* error = std::get_if<Error>(&normalized)) return *error;
  const ServiceRef& ref = std::get<ServiceRef>(normalized);
  auto shared = std::make_shared<const ResolveHandler>(std::move(handler));
  std::variant<Resolved, Error> result = Error{Error::Kind::timeout, 0, "no answer within the resolve time"};
  auto found = network_->services.find(keyOf(ref));
  if (found != network_->services.end() && found->second.resolvable) {
    std::vector<std::string> addresses = found->second.host.addresses;
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    result = Resolved{ref, found->second.host.hostName, addresses, found->second.port, found->second.txt};
  }
  post(network_->executor, shared, [result](const ResolveHandler& h) { h(result); });
  return std::make_unique<MemoryResolveHandle>(std::move(shared));
}

Created<Operation> MemoryRegistry::watchTxt(const ServiceRef& service, TxtWatchHandlers handlers) {
  auto normalized = normalizedService(service);
  if (auto* error = std::get_if<Error>(&normalized)) return *error;
  auto watch = std::make_unique<MemoryWatch>();
  watch->service = std::get<ServiceRef>(normalized);
  watch->handlers = std::make_shared<const TxtWatchHandlers>(std::move(handlers));
  auto found = network_->services.find(keyOf(watch->service));
  if (found != network_->services.end()) network_->report(*watch, found->second.txt);
  return std::make_unique<MemoryWatchHandle>(network_, std::move(watch));
}

std::variant<std::monostate, Error> MemoryRegistry::announce(const Announcement& announcement) {
  auto normalized = normalizedService(announcement.service);
  if (auto* error = std::get_if<Error>(&normalized)) return *error;
  Announcement service = announcement;
  service.service = std::get<ServiceRef>(normalized);
  if (network_->registered.count(keyOf(service.service))) {
    return Error{Error::Kind::invalidArgument, 0, "the name is held by a registration"};
  }
  network_->put(service);
  return std::monostate{};
}

void MemoryRegistry::withdraw(const ServiceRef& service) {
  const auto key = normalizedKey(service);
  if (!key || !network_->services.count(*key)) return;
  const std::vector<int> interfaces = network_->services.at(*key).host.interfaces;
  withdrawFrom(*key, interfaces);
}

void MemoryRegistry::withdraw(const ServiceRef& service, int interface) {
  if (const auto key = normalizedKey(service)) withdrawFrom(*key, {interface});
}

void MemoryRegistry::withdrawFrom(const std::pair<std::string, std::string>& key, const std::vector<int>& interfaces) {
  if (network_->registered.count(key)) return;  // a registration withdraws itself when destroyed
  network_->take(ServiceRef{key.second, key.first}, interfaces);
}

std::optional<MemoryRegistry::Announcement> MemoryRegistry::find(const ServiceRef& service) const {
  const auto key = normalizedKey(service);
  if (!key) return std::nullopt;
  auto found = network_->services.find(*key);
  if (found == network_->services.end()) return std::nullopt;
  return found->second;
}

int MemoryRegistry::registrationsMade() const { return network_->registrationsMade; }
int MemoryRegistry::txtUpdatesMade() const { return network_->txtUpdatesMade; }

}  // namespace qv::dnssd
