#pragma once
// DNS service discovery in the domain "local": register a service and update its TXT record in place, browse a
// service type, resolve a service to its IPv4 address, port and TXT record, and watch a service's TXT record.
//
// Results reach the caller through the executor it supplies (the sender's main thread, the receiver's loop):
// every handler runs inside a task given to that executor. A handler never runs after its handle is destroyed.
// Handles are created, used and destroyed on the executor's thread. Every handler must be set.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/dnssd/error.h"
#include "platform/dnssd/txt_record.h"

namespace qv::dnssd {

// Receives each result as a task. Called from the backend's own thread: it must only queue the task.
using Executor = std::function<void(std::function<void()>)>;

inline constexpr std::chrono::milliseconds kResolveTimeout{5000};

// Types are given as "_name._tcp" and domains as "local"; a trailing "." is accepted and dropped.
struct ServiceRef {
  std::string name;
  std::string type;
  std::string domain = "local";

  bool operator==(const ServiceRef&) const = default;
};

// Registered on all interfaces, under this machine's host name.
struct ServiceOffer {
  std::string name;
  std::string type;
  std::uint16_t port = 0;
  TxtData txt;
};

struct Resolved {
  ServiceRef service;
  std::string hostName;                // as the daemon reports it, e.g. "vm.local"
  std::vector<std::string> addresses;  // dotted IPv4, unique, ascending
  std::uint16_t port = 0;
  TxtData txt;
};

struct RegistrationHandlers {
  // On the network under `name`: the name asked for, or the daemon's alternative after a name collision.
  std::function<void(const std::string& name)> established;
  std::function<void(const Error&)> failed;
};

// A browse reports each service once, however many interfaces and protocols it is seen on: added when the
// first report arrives, removed when the last one goes (also when the daemon goes away). The network decides how
// many services there are, so a browse tracks at most kMaxTrackedServices names and ignores new ones past that.
inline constexpr std::size_t kMaxTrackedServices = 256;

struct BrowseHandlers {
  std::function<void(const ServiceRef&)> added;
  std::function<void(const ServiceRef&)> removed;
  std::function<void(const Error&)> failed;
};

// Called once: the first answer, or an error (Error::Kind::timeout after kResolveTimeout).
using ResolveHandler = std::function<void(const std::variant<Resolved, Error>&)>;

// `changed` receives the service's TXT record when the watch first sees it and each newer record after that.
struct TxtWatchHandlers {
  std::function<void(const TxtData&)> changed;
  std::function<void(const Error&)> failed;
};

// Withdraws the service when destroyed.
class Registration {
 public:
  virtual ~Registration() = default;
  // Replaces the TXT record of the registered service in place (no new registration).
  virtual std::variant<std::monostate, Error> updateTxt(const TxtData& txt) = 0;
  // The name the service is registered under (changes after a collision).
  virtual std::string name() const = 0;
};

// A browse, resolve or TXT watch; stops when destroyed.
class Operation {
 public:
  virtual ~Operation() = default;
};

template <typename Handle>
using Created = std::variant<std::unique_ptr<Handle>, Error>;

class Registry {
 public:
  virtual ~Registry() = default;
  virtual Created<Registration> registerService(const ServiceOffer& offer, RegistrationHandlers handlers) = 0;
  virtual Created<Operation> browse(std::string_view type, BrowseHandlers handlers) = 0;
  virtual Created<Operation> resolve(const ServiceRef& service, ResolveHandler handler) = 0;
  virtual Created<Operation> watchTxt(const ServiceRef& service, TxtWatchHandlers handlers) = 0;
};

// The system's avahi-daemon, served from a thread of the registry's own. Without a daemon nothing fails: the
// registry waits for one, registrations and browses start when it appears, lists stay empty meanwhile.
Created<Registry> makeAvahiRegistry(Executor executor);

}  // namespace qv::dnssd
