#pragma once
// A receiver for session tests: a TCP listener on 127.0.0.1 whose connections speak the secure channel
// through the receiver's own secure library, served by a thread of its own.
// One connection at a time; a new one replaces the old. Tests steer it with behaviours and commands and
// read back what it saw.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/sender/link/support/secure_receiver_peer.h"

namespace session_test {

using secure_test::Bytes;
using secure_test::Frame;
using secure_test::Key32;

class LoopbackReceiver {
 public:
  struct Behaviour {
    bool sayHello = true;            // open each connection with the hello; false: accept and stay silent
    bool echoHeartbeats = true;      // send every heartbeat back unchanged
    bool readAfterHandshake = true;  // false: stop reading once the channel is established
    std::function<void(Bytes& payload)> mutateChallenge{};  // the next connections' challenges
    std::optional<std::string> rejectWith{};  // answer the sender's hello reply with a reject of this reason
  };

  // Listens on `port` of 127.0.0.1; 0: a free one.
  explicit LoopbackReceiver(std::uint16_t port = 0);
  ~LoopbackReceiver();

  std::uint16_t port() const { return port_; }
  Key32 staticPublic() const;
  void trustSender(const Key32& senderStatic);

  // For connections accepted from now on; echoHeartbeats also for the current one.
  void setBehaviour(Behaviour behaviour);
  void setEchoHeartbeats(bool echo);

  // On the current connection: a sealed packet, raw bytes, or closing it.
  void sendSealed(std::uint8_t type, const Bytes& payload);
  // Several sealed packets in one write.
  void sendSealedTogether(const std::vector<std::pair<std::uint8_t, Bytes>>& packets);
  void sendRaw(const Bytes& bytes);
  void closeConnection();
  // Stops listening: later dials are refused.
  void closeListener();

  int acceptedConnections() const;
  bool established() const;
  // The sender closed or reset the current connection (seen without reading when reading stopped).
  bool senderClosed() const;
  // Inner packets the sender sealed on the current connection, in order, without connection probes (0x40),
  // which are only counted.
  std::vector<Frame> received() const;
  // What received() held for the connection before the current one.
  std::vector<Frame> receivedBefore() const;
  int probesReceived() const;
  // Frames the sender sent in the clear on the current connection (the handshake answers).
  std::vector<std::uint8_t> plainTypes() const;

 private:
  void run();
  void accept();
  void readConnection();
  void handleFrame(const Frame& frame);
  void write(const Bytes& bytes);
  void closeCurrent();
  void post(std::function<void()> command);
  void wake() const;

  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;  // guards everything below; the thread holds it while it works
  std::condition_variable idle_;
  secure_test::ReceiverPeer receiver_;
  Behaviour behaviour_;
  std::deque<std::function<void()>> commands_;
  int connectionFd_ = -1;
  int accepted_ = 0;
  bool senderClosed_ = false;
  bool reading_ = true;
  Bytes stream_;
  std::vector<Frame> received_;
  std::vector<Frame> receivedBefore_;
  int probes_ = 0;
  std::vector<std::uint8_t> plainTypes_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace session_test
