#include "sender/link/secure/secure_session.h"

#include <openssl/crypto.h>

namespace {

void wipe(std::vector<std::uint8_t>& bytes) {
  OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

void wipe(std::optional<KZSecureBytes32>& key) {
  if (key) OPENSSL_cleanse(key->data(), key->size());
  key.reset();
}

}  // namespace

KZSecureSession::KZSecureSession(KZSecureIdentityStore& store)
    : store_(store), txQueue_(std::make_unique<qv::dispatch::SerialQueue>(txQueueLabel)) {}

KZSecureSession::~KZSecureSession() {
  // The queue's pending work uses this object; it runs to the end before anything is released.
  txQueue_.reset();
  std::lock_guard tx(txLock_);
  std::lock_guard rx(rxLock_);
  resetLocked();
}

void KZSecureSession::begin(std::shared_ptr<KZSecureTransport> connection) {
  std::lock_guard tx(txLock_);
  std::lock_guard rx(rxLock_);
  resetLocked();
  boundConnection_ = connection;
}

void KZSecureSession::reset() {
  std::lock_guard tx(txLock_);
  std::lock_guard rx(rxLock_);
  resetLocked();
}

void KZSecureSession::resetLocked() {
  if (pendingTeardown_ && pendingTeardown_->generation == txGeneration_) {
    pendingTeardown_->reservation = nextReservationLocked();
  }
  pendingTeardown_.reset();
  boundConnection_.reset();
  ++txGeneration_;
  state_ = State::idle;
  wipe(salt_);
  wipe(receiverStaticPK_);
  wipe(localYa_);
  wipe(dhSS_);
  wipe(dhES_);
  senderEphemeralKey_.reset();
  cpaceScalarKey_.reset();
  wipe(sendKey_);
  wipe(recvKey_);
  txSeq_ = 0;
  rxSeq_ = 0;
}

KZSecureSession::State KZSecureSession::state() const {
  std::lock_guard tx(txLock_);
  return state_;
}

std::uint64_t KZSecureSession::currentGeneration() const {
  std::lock_guard tx(txLock_);
  return txGeneration_;
}
