#pragma once
// The session as the receive loop's delegate. Private to the session's sources.

#include "sender/session/display_sender_session.h"

class KXDisplaySenderSession::ReceiveDelegate final : public KZSecureReceiveDelegate {
 public:
  explicit ReceiveDelegate(KXDisplaySenderSession& session) : session_(session) {}

  std::string pairingPIN() const override { return session_.link_.pairingPIN; }
  void secureChannelEstablished() override { session_.secureChannelEstablished(); }
  bool handleAppPacket(KXMonitorPacketType type, KXBytes payload) override {
    return session_.handleAppPacket(type, std::move(payload));
  }
  void endLink(const KZSecureLinkEnding& ending) override { session_.endLink(ending); }

 private:
  KXDisplaySenderSession& session_;
};
