// The avahi-daemon backend: one avahi client on a threaded poll. Every avahi object is touched with the poll's
// lock held (its callbacks already run with it); results leave the poll thread only as tasks for the executor.

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <set>

#include "platform/dnssd/dnssd.h"
#include "platform/dnssd/log_text.h"
#include "platform/dnssd/service_fold.h"
#include "platform/dnssd/service_names.h"
#include "platform/log/log.h"

namespace qv::dnssd {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("com.quorvastine.platform", "dnssd");
  return instance;
}

Error daemonError(int code) {
  return Error{code == AVAHI_ERR_TIMEOUT ? Error::Kind::timeout : Error::Kind::daemon, code, avahi_strerror(code)};
}

// The TXT data avahi holds as a string list. Empty data is the empty list.
struct StringList {
  AvahiStringList* list = nullptr;
  StringList() = default;
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;
  ~StringList() { avahi_string_list_free(list); }
};

std::variant<std::monostate, Error> parseInto(const TxtData& txt, StringList& out) {
  if (txt.empty()) return std::monostate{};
  if (avahi_string_list_parse(txt.data(), txt.size(), &out.list) < 0) {
    return Error{Error::Kind::invalidArgument, 0, "not TXT record data"};
  }
  return std::monostate{};
}

// A record holding one empty string is how the wire spells "no entries".
TxtData normalizedWire(const std::uint8_t* data, std::size_t size) {
  if (size == 1 && data[0] == 0) return {};
  return TxtData(data, data + size);
}

// The list avahi hands to a resolver callback holds the entries in record order.
TxtData serialized(AvahiStringList* list) {
  TxtData data;
  for (AvahiStringList* item = list; item; item = avahi_string_list_get_next(item)) {
    const std::size_t size = avahi_string_list_get_size(item);
    const std::uint8_t* text = avahi_string_list_get_text(item);
    data.push_back(static_cast<std::uint8_t>(size));
    data.insert(data.end(), text, text + size);
  }
  return normalizedWire(data.data(), data.size());
}

class PollLock {
 public:
  explicit PollLock(AvahiThreadedPoll* poll) : poll_(poll) { avahi_threaded_poll_lock(poll_); }
  ~PollLock() { avahi_threaded_poll_unlock(poll_); }
  PollLock(const PollLock&) = delete;
  PollLock& operator=(const PollLock&) = delete;

 private:
  AvahiThreadedPoll* poll_;
};

struct Core;

// What the core keeps alive across daemon restarts: attached when the client runs, detached when it goes away.
// Every member function runs with the poll lock held.
struct Work {
  explicit Work(Core& core) : core(core) {}
  virtual ~Work() = default;
  // Taken in by the core; runs before the first attach.
  virtual void begin() {}
  virtual void attach(AvahiClient* client) = 0;
  // The client and every object made from it are about to be freed.
  virtual void detach() = 0;
  // The daemon is (re)establishing its host name: services must be registered anew when it runs again.
  virtual void hostRegistering() {}
  virtual void fail(const Error& error) = 0;
  // The handle is going: free the avahi objects.
  virtual void release() = 0;

  Core& core;
};

void onClient(AvahiClient* client, AvahiClientState state, void* user);

struct Core {
  Executor executor;
  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  bool started = false;
  bool running = false;
  std::set<Work*> works;

  Core() = default;
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  ~Core() {
    if (started) avahi_threaded_poll_stop(poll);
    if (client) avahi_client_free(client);
    if (poll) avahi_threaded_poll_free(poll);
  }

  const AvahiPoll* pollApi() const { return avahi_threaded_poll_get(poll); }

  void add(Work* work) {
    works.insert(work);
    work->begin();
    if (running) work->attach(client);
  }

  template <typename Handlers, typename Call>
  void post(const std::shared_ptr<const Handlers>& handlers, Call call) {
    executor([weak = std::weak_ptr<const Handlers>(handlers), call = std::move(call)] {
      if (auto live = weak.lock()) call(*live);
    });
  }

  void onState(AvahiClient* from, AvahiClientState state) {
    client = from;  // the first call comes from inside avahi_client_new, before it returns
    switch (state) {
      case AVAHI_CLIENT_S_RUNNING:
        running = true;
        for (Work* work : works) work->attach(from);
        break;
      case AVAHI_CLIENT_S_REGISTERING:
      case AVAHI_CLIENT_S_COLLISION:
        running = false;
        for (Work* work : works) work->hostRegistering();
        break;
      case AVAHI_CLIENT_CONNECTING:
        running = false;
        break;
      case AVAHI_CLIENT_FAILURE:
        lost(from);
        break;
    }
  }

  // The daemon went away (or failed): forget its objects and wait for it again with a new client.
  void lost(AvahiClient* from) {
    running = false;
    const int code = avahi_client_errno(from);
    for (Work* work : works) work->detach();
    avahi_client_free(from);
    client = nullptr;
    if (code != AVAHI_ERR_DISCONNECTED) {
      const Error error = daemonError(code);
      logger().error("dnssd: the avahi client failed: " + error.message);
      for (Work* work : works) work->fail(error);
      return;
    }
    logger().notice("dnssd: the avahi daemon went away; waiting for it");
    int error = 0;
    AvahiClient* fresh = avahi_client_new(pollApi(), AVAHI_CLIENT_NO_FAIL, onClient, this, &error);
    if (!fresh) {
      logger().error(std::string("dnssd: no new avahi client: ") + avahi_strerror(error));
      for (Work* work : works) work->fail(daemonError(error));
      return;
    }
    client = fresh;
  }
};

void onClient(AvahiClient* client, AvahiClientState state, void* user) {
  static_cast<Core*>(user)->onState(client, state);
}

struct RegistrationWork : Work {
  RegistrationWork(Core& core, ServiceOffer offer, RegistrationHandlers handlers)
      : Work(core),
        offer(std::move(offer)),
        handlers(std::make_shared<const RegistrationHandlers>(std::move(handlers))) {}

  void attach(AvahiClient* client) override {
    if (!group) group = avahi_entry_group_new(client, onGroup, this);
    if (!group) return fail(daemonError(avahi_client_errno(client)));
    if (avahi_entry_group_is_empty(group)) publish();
  }

  void detach() override { group = nullptr; }

  void hostRegistering() override {
    if (group) avahi_entry_group_reset(group);
  }

  void fail(const Error& error) override {
    core.post(handlers, [error](const RegistrationHandlers& h) { h.failed(error); });
  }

  void release() override {
    if (group) avahi_entry_group_free(group);
    group = nullptr;
  }

  // Adds the service to the empty group and commits it; a name this daemon already holds is replaced by its
  // alternative at once.
  void publish() {
    StringList txt;
    auto parsed = parseInto(offer.txt, txt);
    if (auto* error = std::get_if<Error>(&parsed)) return fail(*error);
    int result;
    while ((result = avahi_entry_group_add_service_strlst(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                          AvahiPublishFlags(0), offer.name.c_str(),
                                                          offer.type.c_str(), nullptr, nullptr, offer.port,
                                                          txt.list)) == AVAHI_ERR_COLLISION) {
      rename();
    }
    if (result >= 0) result = avahi_entry_group_commit(group);
    if (result < 0) fail(daemonError(result));
  }

  void rename() {
    char* alternative = avahi_alternative_service_name(offer.name.c_str());
    logger().notice("dnssd: the service name \"" + logText(offer.name) + "\" is taken; now \"" +
                    logText(alternative) + "\"");
    offer.name = alternative;
    avahi_free(alternative);
  }

  void onState(AvahiEntryGroup* from, AvahiEntryGroupState state) {
    switch (state) {
      case AVAHI_ENTRY_GROUP_ESTABLISHED:
        core.post(handlers, [name = offer.name](const RegistrationHandlers& h) { h.established(name); });
        break;
      case AVAHI_ENTRY_GROUP_COLLISION:
        rename();
        avahi_entry_group_reset(from);
        publish();
        break;
      case AVAHI_ENTRY_GROUP_FAILURE:
        fail(daemonError(avahi_client_errno(avahi_entry_group_get_client(from))));
        break;
      case AVAHI_ENTRY_GROUP_UNCOMMITED:
      case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
  }

  static void onGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* user) {
    auto* work = static_cast<RegistrationWork*>(user);
    if (!work->group) work->group = group;  // the first call comes from inside avahi_entry_group_new
    work->onState(group, state);
  }

  std::variant<std::monostate, Error> updateTxt(const TxtData& txt) {
    StringList list;
    auto parsed = parseInto(txt, list);
    if (auto* error = std::get_if<Error>(&parsed)) return *error;
    offer.txt = txt;
    if (!group || avahi_entry_group_is_empty(group)) return std::monostate{};  // goes out with the next publish
    const int result = avahi_entry_group_update_service_txt_strlst(
        group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), offer.name.c_str(), offer.type.c_str(),
        nullptr, list.list);
    if (result < 0) return daemonError(result);
    return std::monostate{};
  }

  ServiceOffer offer;
  std::shared_ptr<const RegistrationHandlers> handlers;
  AvahiEntryGroup* group = nullptr;
};

struct BrowseWork : Work {
  BrowseWork(Core& core, std::string type, BrowseHandlers handlers)
      : Work(core), type(std::move(type)), handlers(std::make_shared<const BrowseHandlers>(std::move(handlers))) {}

  void attach(AvahiClient* client) override {
    if (browser) return;
    browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), nullptr,
                                        AvahiLookupFlags(0), onBrowse, this);
    if (!browser) fail(daemonError(avahi_client_errno(client)));
  }

  // What the daemon reported is no longer known to be there.
  void detach() override {
    browser = nullptr;
    for (auto& [name, domain] : fold.clear()) removed(ServiceRef{name, type, domain});
  }

  void fail(const Error& error) override {
    core.post(handlers, [error](const BrowseHandlers& h) { h.failed(error); });
  }

  void release() override {
    if (browser) avahi_service_browser_free(browser);
    browser = nullptr;
  }

  void removed(const ServiceRef& service) {
    core.post(handlers, [service](const BrowseHandlers& h) { h.removed(service); });
  }

  static void onBrowse(AvahiServiceBrowser* from, AvahiIfIndex interface, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                       AvahiLookupResultFlags, void* user) {
    auto* work = static_cast<BrowseWork*>(user);
    switch (event) {
      case AVAHI_BROWSER_NEW:
        if (work->fold.add(name, domain, interface, protocol) == ServiceFold::Change::appeared) {
          work->core.post(work->handlers, [service = ServiceRef{name, type, domain}](const BrowseHandlers& h) {
            h.added(service);
          });
        }
        break;
      case AVAHI_BROWSER_REMOVE:
        if (work->fold.remove(name, interface, protocol) == ServiceFold::Change::vanished) {
          work->removed(ServiceRef{name, type, domain});
        }
        break;
      case AVAHI_BROWSER_FAILURE:
        work->fail(daemonError(avahi_client_errno(avahi_service_browser_get_client(from))));
        break;
      case AVAHI_BROWSER_ALL_FOR_NOW:
      case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    }
  }

  std::string type;
  std::shared_ptr<const BrowseHandlers> handlers;
  ServiceFold fold;
  AvahiServiceBrowser* browser = nullptr;
};

struct ResolveWork : Work {
  ResolveWork(Core& core, ServiceRef service, ResolveHandler handler)
      : Work(core), service(std::move(service)), handler(std::make_shared<const ResolveHandler>(std::move(handler))) {}

  // The time runs from the request, whether or not a daemon is there to answer it.
  void begin() override {
    struct timeval deadline;
    avahi_elapse_time(&deadline, static_cast<unsigned>(kResolveTimeout.count()), 0);
    timeout = core.pollApi()->timeout_new(core.pollApi(), &deadline, onTimeout, this);
    if (!timeout) finish(daemonError(AVAHI_ERR_NO_MEMORY));
  }

  void attach(AvahiClient* client) override {
    if (done || resolver) return;
    resolver = avahi_service_resolver_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, service.name.c_str(),
                                          service.type.c_str(), service.domain.c_str(), AVAHI_PROTO_INET,
                                          AvahiLookupFlags(0), onResolve, this);
    if (!resolver) fail(daemonError(avahi_client_errno(client)));
  }

  void detach() override { resolver = nullptr; }
  void fail(const Error& error) override { finish(error); }

  void release() override {
    if (resolver) avahi_service_resolver_free(resolver);
    if (timeout) core.pollApi()->timeout_free(timeout);
    resolver = nullptr;
    timeout = nullptr;
  }

  void finish(const std::variant<Resolved, Error>& result) {
    if (done) return;
    done = true;
    release();
    core.post(handler, [result](const ResolveHandler& h) { h(result); });
  }

  static void onTimeout(AvahiTimeout*, void* user) {
    static_cast<ResolveWork*>(user)->finish(Error{Error::Kind::timeout, 0, "no answer within the resolve time"});
  }

  static void onResolve(AvahiServiceResolver* from, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                        const char*, const char*, const char*, const char* hostName, const AvahiAddress* address,
                        uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* user) {
    auto* work = static_cast<ResolveWork*>(user);
    if (event != AVAHI_RESOLVER_FOUND) {
      return work->finish(daemonError(avahi_client_errno(avahi_service_resolver_get_client(from))));
    }
    Resolved resolved{work->service, hostName ? hostName : "", {}, port, serialized(txt)};
    if (address && address->proto == AVAHI_PROTO_INET) {
      char text[AVAHI_ADDRESS_STR_MAX];
      resolved.addresses.push_back(avahi_address_snprint(text, sizeof text, address));
    }
    work->finish(resolved);
  }

  ServiceRef service;
  std::shared_ptr<const ResolveHandler> handler;
  AvahiServiceResolver* resolver = nullptr;
  AvahiTimeout* timeout = nullptr;
  bool done = false;
};

struct TxtWatchWork : Work {
  TxtWatchWork(Core& core, ServiceRef service, TxtWatchHandlers handlers)
      : Work(core), service(std::move(service)), handlers(std::make_shared<const TxtWatchHandlers>(std::move(handlers))) {}

  void attach(AvahiClient* client) override {
    if (browser) return;
    char record[AVAHI_DOMAIN_NAME_MAX];
    if (avahi_service_name_join(record, sizeof record, service.name.c_str(), service.type.c_str(),
                                service.domain.c_str()) < 0) {
      return fail(Error{Error::Kind::invalidArgument, 0, "the service name does not form a record name"});
    }
    browser = avahi_record_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, record, AVAHI_DNS_CLASS_IN,
                                       AVAHI_DNS_TYPE_TXT, AvahiLookupFlags(0), onRecord, this);
    if (!browser) fail(daemonError(avahi_client_errno(client)));
  }

  void detach() override { browser = nullptr; }

  void fail(const Error& error) override {
    core.post(handlers, [error](const TxtWatchHandlers& h) { h.failed(error); });
  }

  void release() override {
    if (browser) avahi_record_browser_free(browser);
    browser = nullptr;
  }

  // The old record's removal comes about a second after the new one arrives, so the newest record wins and
  // removals are not news.
  static void onRecord(AvahiRecordBrowser* from, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                       const char*, uint16_t, uint16_t, const void* data, size_t size, AvahiLookupResultFlags,
                       void* user) {
    auto* work = static_cast<TxtWatchWork*>(user);
    if (event == AVAHI_BROWSER_FAILURE) {
      return work->fail(daemonError(avahi_client_errno(avahi_record_browser_get_client(from))));
    }
    if (event != AVAHI_BROWSER_NEW) return;
    TxtData txt = normalizedWire(static_cast<const std::uint8_t*>(data), size);
    if (work->last == txt) return;
    work->last = txt;
    work->core.post(work->handlers, [txt = std::move(txt)](const TxtWatchHandlers& h) { h.changed(txt); });
  }

  ServiceRef service;
  std::shared_ptr<const TxtWatchHandlers> handlers;
  AvahiRecordBrowser* browser = nullptr;
  std::optional<TxtData> last;
};

// Owns one piece of work; registers it with the core on creation and frees it on destruction.
template <typename W>
class Handle {
 public:
  Handle(std::shared_ptr<Core> core, std::unique_ptr<W> work) : core_(std::move(core)), work_(std::move(work)) {
    PollLock lock(core_->poll);
    core_->add(work_.get());
  }

  ~Handle() {
    PollLock lock(core_->poll);
    core_->works.erase(work_.get());
    work_->release();
  }

  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

 protected:
  std::shared_ptr<Core> core_;
  std::unique_ptr<W> work_;
};

class AvahiOperation : public Operation, Handle<Work> {
 public:
  using Handle::Handle;
};

class AvahiRegistration : public Registration, Handle<RegistrationWork> {
 public:
  using Handle::Handle;

  std::variant<std::monostate, Error> updateTxt(const TxtData& txt) override {
    PollLock lock(core_->poll);
    return work_->updateTxt(txt);
  }

  std::string name() const override {
    PollLock lock(core_->poll);
    return work_->offer.name;
  }
};

class AvahiRegistry : public Registry {
 public:
  explicit AvahiRegistry(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Created<Registration> registerService(const ServiceOffer& offer, RegistrationHandlers handlers) override {
    auto service = normalizedService(ServiceRef{offer.name, offer.type});
    if (auto* error = std::get_if<Error>(&service)) return *error;
    StringList txt;
    auto parsed = parseInto(offer.txt, txt);
    if (auto* error = std::get_if<Error>(&parsed)) return *error;
    ServiceOffer normalized = offer;
    normalized.type = std::get<ServiceRef>(service).type;
    return std::make_unique<AvahiRegistration>(
        core_, std::make_unique<RegistrationWork>(*core_, std::move(normalized), std::move(handlers)));
  }

  Created<Operation> browse(std::string_view type, BrowseHandlers handlers) override {
    auto normalized = normalizedType(type);
    if (auto* error = std::get_if<Error>(&normalized)) return *error;
    return std::make_unique<AvahiOperation>(
        core_, std::make_unique<BrowseWork>(*core_, std::get<std::string>(normalized), std::move(handlers)));
  }

  Created<Operation> resolve(const ServiceRef& service, ResolveHandler handler) override {
    auto normalized = normalizedService(service);
    if (auto* error = std::get_if<Error>(&normalized)) return *error;
    return std::make_unique<AvahiOperation>(
        core_, std::make_unique<ResolveWork>(*core_, std::get<ServiceRef>(normalized), std::move(handler)));
  }

  Created<Operation> watchTxt(const ServiceRef& service, TxtWatchHandlers handlers) override {
    auto normalized = normalizedService(service);
    if (auto* error = std::get_if<Error>(&normalized)) return *error;
    return std::make_unique<AvahiOperation>(
        core_, std::make_unique<TxtWatchWork>(*core_, std::get<ServiceRef>(normalized), std::move(handlers)));
  }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

Created<Registry> makeAvahiRegistry(Executor executor) {
  auto core = std::make_shared<Core>();
  core->executor = std::move(executor);
  core->poll = avahi_threaded_poll_new();
  if (!core->poll) return daemonError(AVAHI_ERR_NO_MEMORY);
  int error = 0;
  core->client = avahi_client_new(core->pollApi(), AVAHI_CLIENT_NO_FAIL, onClient, core.get(), &error);
  if (!core->client) return daemonError(error);
  if (avahi_threaded_poll_start(core->poll) < 0) return daemonError(AVAHI_ERR_FAILURE);
  core->started = true;
  return std::make_unique<AvahiRegistry>(std::move(core));
}

}  // namespace qv::dnssd
