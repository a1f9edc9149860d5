#pragma once
// The sender's half of the secure channel of one connection at a time: the handshake (paired, or PIN
// pairing), the traffic keys and sequence numbers, the encrypted envelope and the serial send queue
// "com.quorvastine.sender.tx" on which every sealed frame is written, so that sealing order, sequence
// order and wire order are one.
//
// Threads: handleHello, handleChallenge and decryptPayload run on the main thread, one packet at a time.
// sendPlainFramedPacket, sendTeardownAndReset, begin and reset may be called from any thread. Lock order:
// txLock, then rxLock, then the identity store's lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/dispatch/serial_queue.h"
#include "sender/link/wire/byte_buffer.h"
#include "sender/link/wire/monitor_packet_type.h"
#include "sender/link/secure/secure_identity_store.h"
#include "sender/link/secure/secure_transport.h"
#include "sender/link/secure/secure_x25519_key.h"

// An opened envelope: the inner type (none for a byte that is no packet type) and the inner payload.
struct KZSecureOpenedPacket {
  std::optional<KXMonitorPacketType> type;
  KXBytes payload;
};

class KZSecureSession {
 public:
  enum class State { idle, awaitPairedChallenge, awaitPairChallenge, established };

  static constexpr const char* txQueueLabel = "com.quorvastine.sender.tx";
  // Envelope payload: 8-byte little-endian sequence number, ciphertext (at least the type byte), 16-byte tag.
  static constexpr std::size_t envelopeOverheadBytes = 24;
  static constexpr std::size_t minimumEnvelopeBytes = envelopeOverheadBytes + 1;

  explicit KZSecureSession(KZSecureIdentityStore& store = KZSecureIdentityStore::shared());
  // Waits until the frames already handed to the send queue have been written or dropped.
  ~KZSecureSession();

  KZSecureSession(const KZSecureSession&) = delete;
  KZSecureSession& operator=(const KZSecureSession&) = delete;

  // The receiver's hello (0x01 payload) and the PIN the user typed (none when empty). A PIN with exactly
  // six digits, other characters ignored, selects PIN pairing; otherwise the receiver must be trusted.
  // Returns the whole reply frame (0x02) for the caller to write directly on the connection.
  // Throws KZSecureError (pairingRequired carries the receiver key), KZSecureLibraryError.
  KXBytes handleHello(std::span<const std::uint8_t> hello, std::optional<std::string_view> pairingPIN);

  // The receiver's challenge (0x03 payload). On return the channel is established; after PIN pairing the
  // receiver is trusted and the returned confirmation frame (0x06) must be written directly on the
  // connection. Throws KZSecureError (invalidPIN for a PIN the receiver does not share),
  // KZSecureLibraryError, std::system_error when the newly paired receiver cannot be stored.
  std::optional<KXBytes> handleChallenge(std::span<const std::uint8_t> challenge);

  // Opens the receiver's next envelope (0x05 payload). Accepts only the exact next sequence number; a
  // failure leaves the expected number unchanged. Throws KZSecureError.
  KZSecureOpenedPacket decryptPayload(KXBytes payload);

  // Hands a whole frame to the send queue. Once the channel is established it is sealed with the next
  // sequence number and written on `over`. Before that only handshake packets (0x01-0x04, 0x06) are
  // written, unsealed; anything else is dropped and logged. Frames handed over before a reset() are
  // dropped. `completion` runs exactly once, on the send queue or the transport's thread.
  void sendPlainFramedPacket(KXBytes frame, std::shared_ptr<KZSecureTransport> over,
                             KZSecureSendCompletion completion);

  // After every frame queued before it: seals the teardown frame with the next sequence number, resets
  // the channel and writes the envelope as the connection's final message. A teardown that cannot be
  // sealed (no channel) is not sent in the clear: the connection's sending side is only closed. When the
  // channel is reset (a new connection begun) before the queue reaches the teardown, the teardown keeps
  // the old channel's key and next number for itself and still goes out, and resets nothing.
  void sendTeardownAndReset(KXBytes frame, std::shared_ptr<KZSecureTransport> over,
                            KZSecureSendCompletion completion);

  // Forgets the channel and starts a new generation bound to `connection`: from now on only frames
  // handed over for that connection are written; any other fails as dropped.
  void begin(std::shared_ptr<KZSecureTransport> connection);

  // Forgets the channel and starts a new generation bound to no connection: nothing queued before it is
  // written afterwards, and nothing is written until begin().
  void reset();

  State state() const;

  // The whole envelope frame (0x05) for a plaintext (inner type byte and payload), written in one pass.
  // Throws KZSecureError::invalidPacketLength when the frame would exceed the frame limit.
  static KXBytes sealPlaintext(std::span<const std::uint8_t> plaintext, const KZSecureBytes32& key,
                               std::uint64_t seq);

 private:
  // A copy of the send key, wiped when it goes out of scope.
  struct TxReservation {
    KZSecureBytes32 key;
    std::uint64_t seq;
    ~TxReservation();
  };
  // The last number is never used, so that a counter cannot wrap to 0.
  static constexpr std::uint64_t lastUsableSequence = ~std::uint64_t{0} - 1;

  // A teardown handed over and not yet sealed. A reset in between leaves it the channel's last
  // reservation. Guarded by txLock.
  struct PendingTeardown {
    std::uint64_t generation = 0;
    std::optional<TxReservation> reservation;
  };

  // The send key and the next sequence number for a frame of `generation` for `over`, advancing the
  // sequence; none when the generation is stale or `over` is not the bound connection (`stale` set), or
  // the channel is not established. Takes txLock.
  std::optional<TxReservation> reserveTxSequence(std::uint64_t generation,
                                                 const std::shared_ptr<KZSecureTransport>& over, bool& stale);
  std::optional<TxReservation> nextReservationLocked();
  // The teardown's reservation; resets the channel in the same step when it is still the teardown's.
  std::optional<TxReservation> takeTeardownReservation(PendingTeardown& teardown);
  std::shared_ptr<PendingTeardown> registerTeardown(const std::shared_ptr<KZSecureTransport>& over);
  bool isBoundLocked(const std::shared_ptr<KZSecureTransport>& over) const {
    return over && !boundConnection_.owner_before(over) && !over.owner_before(boundConnection_);
  }
  void resetLocked();
  std::uint64_t currentGeneration() const;

  void sendOnQueue(KXBytes& frame, std::uint64_t generation, const std::shared_ptr<KZSecureTransport>& over,
                   KZSecureSendCompletion& completion);
  void sendTeardownOnQueue(KXBytes& frame, PendingTeardown& teardown,
                           const std::shared_ptr<KZSecureTransport>& over, KZSecureSendCompletion& completion);

  KXBytes helloReplyForPinLocked(const KZSecureBytes32& ss, const KZSecureBytes32& es,
                                 std::string_view digits);
  KXBytes helloReplyPairedLocked(const KZX25519PrivateKey& staticKey, const KZSecureBytes32& ss,
                                 const KZSecureBytes32& es);
  std::optional<KXBytes> finishPairingLocked(std::span<const std::uint8_t> challenge,
                                             const KZX25519PrivateKey& staticKey, const KZSecureBytes32& ss);
  void finishPairedLocked(std::span<const std::uint8_t> challenge, const KZX25519PrivateKey& staticKey,
                          const KZSecureBytes32& ss);
  void establishLocked(std::span<const std::uint8_t> keyMaterial);

  mutable std::mutex txLock_;
  mutable std::mutex rxLock_;
  std::uint64_t txGeneration_ = 0;
  // Compared by owner only, never locked.
  std::weak_ptr<KZSecureTransport> boundConnection_;
  std::shared_ptr<PendingTeardown> pendingTeardown_;
  KZSecureIdentityStore& store_;
  State state_ = State::idle;
  std::vector<std::uint8_t> salt_;
  std::vector<std::uint8_t> receiverStaticPK_;
  std::optional<KZX25519PrivateKey> senderEphemeralKey_;
  std::optional<KZX25519PrivateKey> cpaceScalarKey_;
  std::vector<std::uint8_t> localYa_;
  std::vector<std::uint8_t> dhSS_;
  std::vector<std::uint8_t> dhES_;
  std::optional<KZSecureBytes32> sendKey_;
  std::optional<KZSecureBytes32> recvKey_;
  std::uint64_t txSeq_ = 0;
  std::uint64_t rxSeq_ = 0;
  std::unique_ptr<qv::dispatch::SerialQueue> txQueue_;
};
