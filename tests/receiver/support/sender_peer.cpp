#include "sender_peer.h"

#include <future>
#include <mutex>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "sender/link/secure/secure_error.h"
#include "sender/link/secure/secure_identity_store.h"
#include "sender/link/secure/secure_session.h"

namespace qvtest {
namespace {

constexpr std::size_t kFrameHeader = 5;
constexpr std::size_t kHelloKeyOffset = 2;
constexpr std::size_t kKeyBytes = 32;

bool is_six_digits(const std::string& pin) {
  std::size_t digits = 0;
  for (const char c : pin) digits += (c >= '0' && c <= '9') ? 1 : 0;
  return digits == 6;
}

Bytes payload_of(const KXBytes& frame) { return Bytes(frame.begin() + kFrameHeader, frame.end()); }

}  // namespace

// Keeps what the sender writes, in order; every write completes at once.
class RecordingTransport : public KZSecureTransport {
 public:
  void send(KXBytes frame, Completion done) override { keep(std::move(frame), std::move(done)); }
  void sendFinal(KXBytes frame, Completion done) override { keep(std::move(frame), std::move(done)); }

  std::vector<KXBytes> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(written_, {});
  }

 private:
  void keep(KXBytes frame, Completion done) {
    {
      std::lock_guard lock(mutex_);
      written_.push_back(std::move(frame));
    }
    done(std::nullopt);
  }

  std::mutex mutex_;
  std::vector<KXBytes> written_;
};

SenderPeer::SenderPeer()
    : store_(std::make_unique<KZSecureIdentityStore>(folder_.path())),
      secure_(std::make_unique<KZSecureSession>(*store_)),
      transport_(std::make_shared<RecordingTransport>()),
      public_key_(store_->staticPrivateKey().publicKey()) {}

SenderPeer::~SenderPeer() = default;

Bytes SenderPeer::reply(const Bytes& hello, const std::string& pin) {
  const bool pairing = is_six_digits(pin);
  if (!pairing && hello.size() >= kHelloKeyOffset + kKeyBytes)
    store_->trust(std::span<const std::uint8_t>(hello.data() + kHelloKeyOffset, kKeyBytes));
  secure_->begin(transport_);
  opened_ = 0;
  const KXBytes frame = secure_->handleHello(hello, pairing ? std::optional<std::string_view>(pin) : std::nullopt);
  return payload_of(frame);
}

bool SenderPeer::challenge(const Bytes& challenge, Bytes* confirm) {
  try {
    const std::optional<KXBytes> confirmation = secure_->handleChallenge(challenge);
    if (confirmation && confirm != nullptr) *confirm = payload_of(*confirmation);
    return true;
  } catch (const KZSecureError&) {
    return false;
  }
}

Bytes SenderPeer::seal(std::uint8_t inner_type, const Bytes& payload) {
  const Bytes plain = make_frame(inner_type, payload);
  std::promise<std::optional<KZSecureSendError>> sent;
  secure_->sendPlainFramedPacket(makeBytes(plain), transport_,
                                 [&](std::optional<KZSecureSendError> error) { sent.set_value(std::move(error)); });
  if (const auto error = sent.get_future().get()) throw std::runtime_error("not sealed: " + error->text);
  std::vector<KXBytes> written = transport_->take();
  if (written.size() != 1) throw std::logic_error("one envelope per sealed frame");
  return Bytes(written.front().begin(), written.front().end());
}

Bytes SenderPeer::seal(std::uint8_t inner_type, const std::string& payload) {
  return seal(inner_type, Bytes(payload.begin(), payload.end()));
}

bool SenderPeer::open(const Bytes& envelope_payload, std::uint8_t* inner_type, Bytes* inner) {
  try {
    KZSecureOpenedPacket opened = secure_->decryptPayload(makeBytes(envelope_payload));
    ++opened_;
    if (!opened.type) return false;
    *inner_type = rawValue(*opened.type);
    inner->assign(opened.payload.begin(), opened.payload.end());
    return true;
  } catch (const KZSecureError&) {
    return false;
  }
}

}  // namespace qvtest
