#pragma once
// What a session asks of the sender service that owns it. The service implements it; until it exists the
// in-memory host below stands in (and serves tests). Main thread only.

#include <vector>

#include "sender/service/types/discovered_receiver.h"

class KXSessionHost {
 public:
  virtual ~KXSessionHost() = default;

  // True when any session of the service is connected or streaming.
  virtual bool anyConnected() const = 0;
  // The discovered receivers, in the service's order.
  virtual std::vector<KXDiscoveredReceiver> discoveredReceivers() const = 0;
};

class KXMemorySessionHost final : public KXSessionHost {
 public:
  bool anyConnected() const override { return anyConnected_; }
  std::vector<KXDiscoveredReceiver> discoveredReceivers() const override { return receivers_; }

  void setAnyConnected(bool value) { anyConnected_ = value; }
  void setDiscoveredReceivers(std::vector<KXDiscoveredReceiver> receivers) { receivers_ = std::move(receivers); }

 private:
  bool anyConnected_ = false;
  std::vector<KXDiscoveredReceiver> receivers_;
};
