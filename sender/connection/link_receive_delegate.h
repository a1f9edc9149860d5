#pragma once
// The link as the receive loop's delegate. Private to the link's sources.

#include "sender/connection/link_facet.h"

class KXLinkFacet::ReceiveDelegate final : public KZSecureReceiveDelegate {
 public:
  explicit ReceiveDelegate(KXLinkFacet& link) : link_(link) {}

  std::string pairingPIN() const override { return link_.pairingPIN(); }
  void secureChannelEstablished() override { link_.secureChannelEstablished(); }
  bool handleAppPacket(KXMonitorPacketType type, KXBytes payload) override {
    return link_.handleAppPacket(type, std::move(payload));
  }
  void endLink(const KZSecureLinkEnding& ending) override { link_.endLink(ending); }

 private:
  KXLinkFacet& link_;
};
