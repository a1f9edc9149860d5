#pragma once
// A service with injected local links, a recorded interface watcher and an in-memory service registry on
// which tests announce receivers.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dnssd/dnssd_memory.h"
#include "tests/platform/dnssd/task_queue.h"
#include "tests/sender/service/service_fixture.h"

namespace service_test {

inline KXLocalLinkInterface link(const std::string& name, const std::string& ip,
                                 KXTransportKind kind = KXTransportKind::networkLink) {
  return {name, ip, kind, std::nullopt};
}

class DiscoveryFixture : public ServiceFixture {
 protected:
  static constexpr const char* kType = "_quorvastine._tcp";

  // The registry goes after the service that holds its operations.
  ~DiscoveryFixture() override { service_.reset(); }

  KXDisplaySenderService& start() {
    KXServiceEnvironment environment = serviceEnvironment();
    environment.detectLocalInterfaces = [this] { return links_; };
    environment.watchInterfaceChanges = [this](std::function<void()> onChange) {
      interfaceChanged_ = std::move(onChange);
    };
    environment.serviceDiscovery = &registry_;
    environment.adoptDirectCableSettings = [this](KXDisplaySenderSession&, int width, int height) {
      adopted_.emplace_back(width, height);
    };
    service_ = std::make_unique<KXDisplaySenderService>(std::move(environment));
    network();
    return *service_;
  }

  // Delivers what the registry has queued (the main thread's turn).
  void network() { queue_.drain(); }

  void announce(const std::string& name, const qv::dnssd::TxtEntries& entries,
                std::vector<std::string> addresses = {"192.168.1.20"}) {
    qv::dnssd::MemoryRegistry::Host host{"imac.local", std::move(addresses), {1}};
    ASSERT_EQ(registry_.announce({{name, kType}, host, 54321, std::get<qv::dnssd::TxtData>(qv::dnssd::encodeTxt(entries))})
                  .index(),
              0u);
    network();
  }

  void withdraw(const std::string& name) {
    registry_.withdraw({name, kType});
    network();
  }

  std::vector<KXLocalLinkInterface> links_;
  std::function<void()> interfaceChanged_;
  std::vector<std::pair<int, int>> adopted_;
  qv::dnssd::test::TaskQueue queue_;
  qv::dnssd::MemoryRegistry registry_{queue_.executor()};
};

}  // namespace service_test
