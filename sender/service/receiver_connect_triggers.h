#pragma once
// Turns receivers' connect requests (a token, an optional target sender, a pairing flag) into connects of
// this sender's sessions: each token once per receiver, requests for other senders ignored, a 3 s
// cool-down per receiver, busy sessions never interrupted, a session chosen at most once per call.

#include <QUuid>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "sender/service/types/discovered_receiver.h"

class KXReceiverConnectTriggerCoordinator {
 public:
  static constexpr double kCoolDownSeconds = 3.0;
  // Receivers come from the network: the maps forget the receiver acted on longest ago past this many.
  static constexpr std::size_t kMaxReceivers = 256;

  struct SessionCandidate {
    QUuid sessionID;
    std::string selectedReceiverID;
    std::string receiverIP;
    bool isBusy = false;
    bool operator==(const SessionCandidate&) const = default;
  };

  struct ConnectExisting {
    QUuid sessionID;
    bool useLocalPairingPIN = false;
    bool operator==(const ConnectExisting&) const = default;
  };
  struct BindAndConnect {
    QUuid sessionID;
    KXDiscoveredReceiver receiver;
    bool useLocalPairingPIN = false;
    bool operator==(const BindAndConnect&) const = default;
  };
  using TriggerAction = std::variant<ConnectExisting, BindAndConnect>;

  // `now` is system uptime in seconds. Actions come in receiver order, at most one per receiver.
  std::vector<TriggerAction> actionsToConnect(const std::vector<KXDiscoveredReceiver>& receivers,
                                              const std::vector<SessionCandidate>& sessions,
                                              const std::string& localSenderID, bool isEnabled, double now);

  const std::map<std::string, std::string>& lastHandledTokenByReceiver() const { return lastHandledToken_; }
  const std::map<std::string, double>& lastTriggeredAtByReceiver() const { return lastTriggeredAt_; }

 private:
  void recordToken(const std::string& receiver, const std::string& token);
  void recordTrigger(const std::string& receiver, double now);
  bool coolingDown(const std::string& receiver, double now) const;
  void forgetOldest();

  std::map<std::string, std::string> lastHandledToken_;
  std::map<std::string, double> lastTriggeredAt_;
  // The order in which receivers were last recorded, for the bound.
  std::map<std::string, std::uint64_t> lastActedOn_;
  std::uint64_t sequence_ = 0;
};
