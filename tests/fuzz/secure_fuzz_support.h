#pragma once
// What the secure-channel fuzz targets share: a private identity folder, a transport that keeps nothing,
// a session delegate that records nothing, and a paired handshake with the receiver peer.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/log/log.h"
#include "tests/sender/link/support/secure_receiver_peer.h"
#include "sender/link/secure/secure_identity_store.h"
#include "sender/link/secure/secure_receive_loop.h"
#include "sender/link/secure/secure_session.h"

namespace secure_fuzz {

class NullTransport : public KZSecureTransport {
 public:
  void send(KXBytes frame, Completion done) override {
    last.assign(frame.begin(), frame.end());
    done(std::nullopt);
  }
  void sendFinal(KXBytes frame, Completion done) override { send(std::move(frame), std::move(done)); }
  secure_test::Bytes last;
};

struct QuietDelegate : KZSecureReceiveDelegate {
  std::string pin;
  bool ended = false;
  std::string pairingPIN() const override { return pin; }
  void secureChannelEstablished() override {}
  bool handleAppPacket(KXMonitorPacketType type, KXBytes) override { return type == KXMonitorPacketType::teardown; }
  void endLink(const KZSecureLinkEnding&) override { ended = true; }
};

// One identity folder for the whole run, removed at exit; the receiver trusts the sender and back.
struct Fixture {
  Fixture() {
    qv::log::setStderrEnabled(false);
    qv::log::setSyslogEnabled(false);
    char pattern[] = "/tmp/qv-secure-fuzz-XXXXXX";
    folder = ::mkdtemp(pattern);
    store = std::make_unique<KZSecureIdentityStore>(folder);
    store->trust(receiver.staticPublic);
    receiver.trustSender(store->staticPrivateKey().publicKey());
  }
  ~Fixture() { std::filesystem::remove_all(folder); }

  // Runs the paired handshake on `secure` (reset first); returns whether it was established.
  bool establish(KZSecureSession& secure) {
    secure.reset();
    const secure_test::Bytes hello = receiver.hello();
    const KXBytes reply = secure.handleHello(std::span(hello).subspan(5), std::nullopt);
    auto answers = receiver.handle({reply[4], secure_test::Bytes(reply.begin() + 5, reply.end())});
    if (answers.size() != 1) return false;
    secure.handleChallenge(std::span(answers[0]).subspan(5));
    return secure.state() == KZSecureSession::State::established;
  }

  std::filesystem::path folder;
  std::unique_ptr<KZSecureIdentityStore> store;
  secure_test::ReceiverPeer receiver;
};

}  // namespace secure_fuzz
