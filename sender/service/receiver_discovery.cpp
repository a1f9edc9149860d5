#include "sender/service/receiver_discovery.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>

#include "platform/dnssd/log_text.h"
#include "platform/log/log.h"
#include "sender/service/types/receiver_record.h"

namespace {

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.sender", "discovery");
  return instance;
}

std::string errorText(const qv::dnssd::Error& error) {
  return error.message + (error.code != 0 ? " (" + std::to_string(error.code) + ")" : "");
}

// The same receiver: equal receiver IDs when both have one, else equal service names.
bool sameReceiver(const KXDiscoveredReceiver& a, const KXDiscoveredReceiver& b) {
  if (!a.receiverID.empty() && !b.receiverID.empty()) return a.receiverID == b.receiverID;
  return a.serviceName == b.serviceName;
}

}  // namespace

KXReceiverDiscovery::KXReceiverDiscovery(qv::dnssd::Registry* registry, QObject* parent)
    : QObject(parent), registry_(registry) {
  start();
}

KXReceiverDiscovery::~KXReceiverDiscovery() {
  browsers_.clear();
  services_.clear();
}

void KXReceiverDiscovery::start() {
  if (!registry_ || !browsers_.empty()) return;
  for (const char* type : kBrowsedServiceTypes) {
    qv::dnssd::BrowseHandlers handlers;
    handlers.added = [this](const qv::dnssd::ServiceRef& service) { found(service); };
    handlers.removed = [this](const qv::dnssd::ServiceRef& service) { removed(service); };
    handlers.failed = [type](const qv::dnssd::Error& error) {
      logger().error(std::string("browsing ") + type + " failed: " + errorText(error));
    };
    auto created = registry_->browse(type, std::move(handlers));
    if (auto* error = std::get_if<qv::dnssd::Error>(&created)) {
      logger().error(std::string("browsing ") + type + " failed: " + errorText(*error));
      continue;
    }
    browsers_.push_back(std::move(std::get<std::unique_ptr<qv::dnssd::Operation>>(created)));
  }
}

void KXReceiverDiscovery::stop() {
  browsers_.clear();
  services_.clear();
  full_ = false;
  setReceivers({});
}

void KXReceiverDiscovery::found(const qv::dnssd::ServiceRef& service) {
  if (!services_.contains(service.name) && services_.size() >= kMaxServices) {
    if (!full_) logger().error("discovery: more than " + std::to_string(kMaxServices) + " services; new ones are ignored");
    full_ = true;
    return;
  }
  // A newer service under a known name supersedes the older one: its resolve and watch end here.
  Tracked& tracked = services_[service.name];
  tracked = Tracked{};
  tracked.type = service.type;
  tracked.generation = nextGeneration_++;
  const std::uint64_t generation = tracked.generation;
  auto created = registry_->resolve(service, [this, name = service.name, generation](const auto& result) {
    resolved(name, generation, result);
  });
  if (auto* error = std::get_if<qv::dnssd::Error>(&created)) {
    logger().error("discovery: cannot resolve \"" + qv::dnssd::logText(service.name) + "\": " + errorText(*error));
    return;
  }
  tracked.resolve = std::move(std::get<std::unique_ptr<qv::dnssd::Operation>>(created));
}

void KXReceiverDiscovery::removed(const qv::dnssd::ServiceRef& service) {
  const auto it = services_.find(service.name);
  // The other type's service under this name stays, and so does its entry.
  if (it != services_.end() && it->second.type != service.type) return;
  if (it != services_.end()) services_.erase(it);
  if (services_.size() < kMaxServices) full_ = false;
  std::vector<KXDiscoveredReceiver> next = receivers_;
  std::erase_if(next, [&](const KXDiscoveredReceiver& r) { return r.serviceName == service.name; });
  setReceivers(std::move(next));
}

KXReceiverDiscovery::Tracked* KXReceiverDiscovery::current(const std::string& name, std::uint64_t generation) {
  const auto it = services_.find(name);
  return it != services_.end() && it->second.generation == generation ? &it->second : nullptr;
}

void KXReceiverDiscovery::resolved(const std::string& name, std::uint64_t generation,
                                   const std::variant<qv::dnssd::Resolved, qv::dnssd::Error>& result) {
  Tracked* tracked = current(name, generation);
  if (!tracked) return;
  if (const auto* answer = std::get_if<qv::dnssd::Resolved>(&result)) {
    tracked->hostName = answer->hostName;
    tracked->addresses = answer->addresses;
    tracked->txt = answer->txt;
  } else if (!tracked->txt) {
    return;  // no record yet: nothing to list, and no retry
  }
  monitor(name, *tracked);
  upsert(name, *tracked);
}

void KXReceiverDiscovery::monitor(const std::string& name, Tracked& tracked) {
  if (tracked.txtWatch) return;
  const std::uint64_t generation = tracked.generation;
  qv::dnssd::TxtWatchHandlers handlers;
  handlers.changed = [this, name, generation](const qv::dnssd::TxtData& txt) { txtChanged(name, generation, txt); };
  handlers.failed = [name](const qv::dnssd::Error& error) {
    logger().error("discovery: TXT watch of \"" + qv::dnssd::logText(name) + "\" failed: " + errorText(error));
  };
  auto created = registry_->watchTxt({name, tracked.type, "local"}, std::move(handlers));
  if (auto* error = std::get_if<qv::dnssd::Error>(&created)) {
    logger().error("discovery: cannot watch \"" + qv::dnssd::logText(name) + "\": " + errorText(*error));
    return;
  }
  tracked.txtWatch = std::move(std::get<std::unique_ptr<qv::dnssd::Operation>>(created));
}

void KXReceiverDiscovery::txtChanged(const std::string& name, std::uint64_t generation, const qv::dnssd::TxtData& txt) {
  Tracked* tracked = current(name, generation);
  if (!tracked) return;
  tracked->txt = txt;
  upsert(name, *tracked);
}

void KXReceiverDiscovery::upsert(const std::string& name, const Tracked& tracked) {
  if (!tracked.txt) return;
  auto parsed = parseReceiverRecord(name, tracked.hostName, tracked.addresses, *tracked.txt);
  if (!parsed) {
    logger().info("discovery: record of \"" + qv::dnssd::logText(name) + "\" not listed (unreadable or no address)");
    return;
  }
  std::vector<KXDiscoveredReceiver> next = receivers_;
  const auto same = std::find_if(next.begin(), next.end(), [&](const auto& r) { return sameReceiver(r, *parsed); });
  if (same != next.end()) {
    *same = std::move(*parsed);
  } else {
    next.push_back(std::move(*parsed));
  }
  sortReceivers(next);
  setReceivers(std::move(next));
}

void KXReceiverDiscovery::setReceivers(std::vector<KXDiscoveredReceiver> receivers) {
  if (receivers == receivers_) return;
  receivers_ = std::move(receivers);
  emit receiversChanged();
}

void KXReceiverDiscovery::sortReceivers(std::vector<KXDiscoveredReceiver>& receivers) {
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const auto before = [&collator](const KXDiscoveredReceiver& a, const KXDiscoveredReceiver& b) {
    if (a.receiverName == b.receiverName) return a.preferredIP < b.preferredIP;
    return collator.compare(QString::fromStdString(a.receiverName), QString::fromStdString(b.receiverName)) < 0;
  };
  // Insertion sort: stable, and sound although names equal but for case are neither before nor after the
  // same names' address order (the order is not a strict weak one).
  for (std::size_t i = 1; i < receivers.size(); ++i) {
    for (std::size_t j = i; j > 0 && before(receivers[j], receivers[j - 1]); --j) std::swap(receivers[j], receivers[j - 1]);
  }
}
