#pragma once
// Finds receivers: browses both receiver service types, resolves each service found (IPv4, 5 s), watches
// its TXT record and keeps one sorted list of KXDiscoveredReceiver. One entry per service name, whatever
// the type; a receiver seen under two names with one receiver ID is one entry. Main thread only.

#include <QObject>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/dnssd/dnssd.h"
#include "sender/service/types/discovered_receiver.h"

class KXReceiverDiscovery : public QObject {
  Q_OBJECT
 public:
  // Current receivers, then the older service type.
  static constexpr std::array<const char*, 2> kBrowsedServiceTypes{"_quorvastine._tcp", "_mirelkant._tcp"};
  // Services come from the network: past this many names new ones are ignored.
  static constexpr std::size_t kMaxServices = 256;

  // Starts browsing at once; without a registry the list stays empty.
  explicit KXReceiverDiscovery(qv::dnssd::Registry* registry, QObject* parent = nullptr);
  ~KXReceiverDiscovery() override;

  void start();
  // Stops every browse, resolve and watch, forgets every service and empties the list.
  void stop();

  const std::vector<KXDiscoveredReceiver>& receivers() const { return receivers_; }

  // Orders `receivers` by name (localised, case-insensitive; names equal but for case keep their order),
  // identical names by preferred address.
  static void sortReceivers(std::vector<KXDiscoveredReceiver>& receivers);

 signals:
  // After the list changed.
  void receiversChanged();

 private:
  struct Tracked {
    std::string type;
    std::uint64_t generation = 0;
    std::unique_ptr<qv::dnssd::Operation> resolve;
    std::unique_ptr<qv::dnssd::Operation> txtWatch;
    std::optional<std::string> hostName;
    std::vector<std::string> addresses;
    std::optional<qv::dnssd::TxtData> txt;
  };

  void found(const qv::dnssd::ServiceRef& service);
  void removed(const qv::dnssd::ServiceRef& service);
  void resolved(const std::string& name, std::uint64_t generation,
                const std::variant<qv::dnssd::Resolved, qv::dnssd::Error>& result);
  void txtChanged(const std::string& name, std::uint64_t generation, const qv::dnssd::TxtData& txt);
  Tracked* current(const std::string& name, std::uint64_t generation);
  void monitor(const std::string& name, Tracked& tracked);
  void upsert(const std::string& name, const Tracked& tracked);
  void setReceivers(std::vector<KXDiscoveredReceiver> receivers);

  qv::dnssd::Registry* registry_;
  std::vector<std::unique_ptr<qv::dnssd::Operation>> browsers_;
  std::map<std::string, Tracked> services_;
  std::vector<KXDiscoveredReceiver> receivers_;
  std::uint64_t nextGeneration_ = 1;
  bool full_ = false;
};
