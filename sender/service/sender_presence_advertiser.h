#pragma once
// This sender's presence record, "_quorvastine-sender._tcp" on port 54322, while receivers may ask it to
// connect: published, its TXT record rewritten in place when only the record changes, re-published when
// the name changes, withdrawn when disabled or without a sender ID. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/dnssd/dnssd.h"

class KXSenderPresenceAdvertiser {
 public:
  static constexpr const char* kServiceType = "_quorvastine-sender._tcp";
  static constexpr std::uint16_t kPort = 54322;
  static constexpr const char* kNamePrefix = "Quorvastine Sender ";

  // Without a registry nothing is ever published.
  explicit KXSenderPresenceAdvertiser(qv::dnssd::Registry* registry);
  ~KXSenderPresenceAdvertiser();
  KXSenderPresenceAdvertiser(const KXSenderPresenceAdvertiser&) = delete;
  KXSenderPresenceAdvertiser& operator=(const KXSenderPresenceAdvertiser&) = delete;

  void update(bool enabled, const std::string& senderID, const std::string& displayName,
              const std::string& preferredIP, bool isBusy);
  void stop();

  static qv::dnssd::TxtData makeTXTRecordData(const std::string& senderID, const std::string& displayName,
                                              const std::string& preferredIP, bool isBusy);

  const std::optional<std::string>& publishedServiceName() const { return publishedServiceName_; }

 private:
  void publish(const std::string& name, const qv::dnssd::TxtData& txt);

  qv::dnssd::Registry* registry_;
  std::unique_ptr<qv::dnssd::Registration> registration_;
  std::optional<std::string> publishedServiceName_;
  std::optional<qv::dnssd::TxtData> lastTXTData_;
};
