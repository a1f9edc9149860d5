#pragma once
// In-memory wiring of the sender's secure channel to the receiver's secure library: a recording transport, a
// recording session delegate and a link that pumps handshake frames between the two.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/sender/link/support/secure_receiver_peer.h"
#include "sender/link/secure/secure_identity_store.h"
#include "sender/link/secure/secure_receive_loop.h"
#include "sender/link/secure/secure_session.h"

namespace secure_test {

// Records every message; completes each at once with `failWith`. While `hold` is set, send() waits for
// release(), so a test can keep the send queue busy.
class MemoryTransport : public KZSecureTransport {
 public:
  struct Message {
    Bytes bytes;
    bool final;
  };

  void send(KXBytes frame, Completion done) override { write(std::move(frame), false, std::move(done)); }
  void sendFinal(KXBytes frame, Completion done) override { write(std::move(frame), true, std::move(done)); }

  std::vector<Message> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
  }
  void holdNext() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  // Waits until a send is held.
  void waitHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }
  std::optional<std::string> failWith;

 private:
  void write(KXBytes frame, bool final, Completion done) {
    {
      std::unique_lock lock(mutex_);
      if (hold_) {
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !hold_; });
        holding_ = false;
      }
      messages_.push_back({Bytes(frame.begin(), frame.end()), final});
    }
    done(failWith);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  bool hold_ = false;
  bool holding_ = false;
};

struct RecordingDelegate : KZSecureReceiveDelegate {
  std::string pin;
  int established = 0;
  std::vector<Frame> packets;
  std::vector<KZSecureLinkEnding> endings;

  std::string pairingPIN() const override { return pin; }
  void secureChannelEstablished() override {
    ++established;
    pin.clear();
  }
  // Like the session's dispatch: a teardown from the receiver stops the session.
  bool handleAppPacket(KXMonitorPacketType type, KXBytes payload) override {
    packets.push_back({rawValue(type), Bytes(payload.begin(), payload.end())});
    return type == KXMonitorPacketType::teardown;
  }
  void endLink(const KZSecureLinkEnding& ending) override {
    endings.push_back(ending);
    if (ending.clearPairingPIN) pin.clear();
  }
};

// A temporary data folder with its own identity store.
class TemporaryStore {
 public:
  TemporaryStore() {
    char pattern[] = "/tmp/qv-secure-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    store_ = std::make_unique<KZSecureIdentityStore>(folder_);
  }
  ~TemporaryStore() { std::filesystem::remove_all(folder_); }
  KZSecureIdentityStore& store() { return *store_; }
  const std::filesystem::path& folder() const { return folder_; }
  Key32 senderStaticPublic() { return store_->staticPrivateKey().publicKey(); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<KZSecureIdentityStore> store_;
};

// One sender secure session with its receive loop, connected in memory to the receiver peer.
struct MemoryLink {
  TemporaryStore temporary;
  KZSecureSession secure{temporary.store()};
  RecordingDelegate delegate;
  KZSecureReceiveLoop loop{secure, delegate};
  std::shared_ptr<MemoryTransport> transport;
  ReceiverPeer receiver;
  std::vector<MemoryTransport::Message> sentToReceiver;

  // A new connection: reset, begin, and the receiver's hello.
  void connect() {
    secure.reset();
    transport = std::make_shared<MemoryTransport>();
    loop.begin(transport);
    deliver(receiver.hello());
  }
  bool deliver(const Bytes& bytes, bool eof = false) { return loop.readCompleted(transport, bytes, eof, std::nullopt); }
  // Hands the sender's messages to the receiver and its answers back, until both are quiet.
  void pump() {
    for (;;) {
      auto messages = transport->take();
      if (messages.empty()) return;
      for (auto& message : messages) {
        sentToReceiver.push_back(message);
        Bytes stream = message.bytes;
        for (const auto& frame : takeFrames(stream)) {
          for (const auto& answer : receiver.handle(frame)) deliver(answer);
        }
      }
    }
  }
  void connectAndPump() {
    connect();
    pump();
  }
  // Sends through the secure queue and waits for the completion.
  std::optional<KZSecureSendError> send(const Bytes& frameBytes) {
    std::promise<std::optional<KZSecureSendError>> done;
    secure.sendPlainFramedPacket(makeBytes(frameBytes), transport,
                                 [&](std::optional<KZSecureSendError> error) { done.set_value(std::move(error)); });
    return done.get_future().get();
  }
  void trustEachOther() {
    temporary.store().trust(receiver.staticPublic);
    receiver.trustSender(temporary.senderStaticPublic());
  }
};

}  // namespace secure_test
