// Sealing and opening of the encrypted envelope, and the whole send path (frame, seal, hand-over to the
// connection), for a 200,000-byte inner payload and a 5120 x 2880 NV12-sized one of 22,118,400 bytes.
// Figures are inner payload bytes per second on one core (the send path uses the send queue's thread).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "tests/sender/link/support/secure_receiver_peer.h"
#include "sender/link/wire/monitor_protocol.h"
#include "sender/link/secure/secure_aead.h"
#include "sender/link/secure/secure_receive_loop.h"
#include "sender/link/secure/secure_session.h"

namespace {

constexpr std::int64_t kFramePayload = 200000;
constexpr std::int64_t kRawFramePayload = 22118400;

std::vector<std::uint8_t> payloadOf(std::size_t size) {
  std::vector<std::uint8_t> payload(size);
  for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 131);
  return payload;
}

// Takes every message and completes it at once.
class NullTransport : public KZSecureTransport {
 public:
  void send(KXBytes frame, Completion done) override {
    benchmark::DoNotOptimize(frame.data());
    done(std::nullopt);
  }
  void sendFinal(KXBytes frame, Completion done) override { send(std::move(frame), std::move(done)); }
};

// Hands the sender's messages to the receiver peer and back.
class PumpTransport : public KZSecureTransport {
 public:
  void send(KXBytes frame, Completion done) override {
    pending.emplace_back(frame.begin(), frame.end());
    done(std::nullopt);
  }
  void sendFinal(KXBytes frame, Completion done) override { send(std::move(frame), std::move(done)); }
  std::vector<secure_test::Bytes> pending;
};

struct NoDelegate : KZSecureReceiveDelegate {
  std::string pairingPIN() const override { return {}; }
  void secureChannelEstablished() override {}
  bool handleAppPacket(KXMonitorPacketType, KXBytes) override { return false; }
  void endLink(const KZSecureLinkEnding&) override {}
};

// A sender session established in paired mode with the receiver peer.
struct EstablishedPair {
  EstablishedPair() {
    char pattern[] = "/tmp/qv-secure-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    store = std::make_unique<KZSecureIdentityStore>(folder);
    secure = std::make_unique<KZSecureSession>(*store);
    store->trust(receiver.staticPublic);
    receiver.trustSender(store->staticPrivateKey().publicKey());
    auto transport = std::make_shared<PumpTransport>();
    KZSecureReceiveLoop loop(*secure, delegate);
    loop.begin(transport);
    const auto hello = receiver.hello();
    loop.readCompleted(transport, hello, false, std::nullopt);
    for (const auto& message : transport->pending) {
      secure_test::Bytes stream = message;
      for (const auto& frame : secure_test::takeFrames(stream)) {
        for (const auto& answer : receiver.handle(frame)) loop.readCompleted(transport, answer, false, std::nullopt);
      }
    }
  }
  ~EstablishedPair() {
    secure.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<KZSecureIdentityStore> store;
  NoDelegate delegate;
  secure_test::ReceiverPeer receiver;
  std::unique_ptr<KZSecureSession> secure;
};

const KZSecureBytes32 kKey = [] {
  KZSecureBytes32 key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i + 1);
  return key;
}();

void BM_Memcpy(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto source = payloadOf(size);
  std::vector<std::uint8_t> destination(size, 1);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), size);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The cipher alone, into a buffer that is reused.
void BM_AeadSealInPlace(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto plaintext = payloadOf(size);
  std::vector<std::uint8_t> out(size);
  std::array<std::uint8_t, 16> tag{};
  const std::array<std::uint8_t, 12> nonce{};
  const std::array<std::uint8_t, 9> aad{5};
  for (auto _ : state) {
    KZSecureAead::seal(kKey, nonce, aad, plaintext, out.data(), tag);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Sealing a plaintext into a new envelope frame, as the send queue does for every frame.
void BM_SealPlaintext(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  auto plaintext = payloadOf(size + 1);
  plaintext[0] = rawValue(KXMonitorPacketType::rawFrame);
  std::uint64_t seq = 0;
  for (auto _ : state) {
    KXBytes frame = KZSecureSession::sealPlaintext(plaintext, kKey, seq++);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Opening the receiver's envelopes; each is sealed with the next sequence number outside the timed part.
void BM_DecryptPayload(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  EstablishedPair pair;
  const auto payload = payloadOf(size);
  for (auto _ : state) {
    const auto sealed = pair.receiver.seal(rawValue(KXMonitorPacketType::cameraFrame), payload);
    KXBytes envelope = makeBytes(std::span(sealed).subspan(KXMonitorProtocol::kHeaderSize));
    const auto start = std::chrono::steady_clock::now();
    auto opened = pair.secure->decryptPayload(std::move(envelope));
    benchmark::DoNotOptimize(opened.payload.data());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The whole send path of one frame: the frame built in place from the encoder's bytes, handed to the
// send queue, sealed there and written; the iteration ends when the frame's send completes.
void BM_SendPath(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  EstablishedPair pair;
  const auto encoded = payloadOf(size);
  auto transport = std::make_shared<NullTransport>();
  std::mutex mutex;
  std::condition_variable done;
  bool completed = false;
  for (auto _ : state) {
    auto frame = KXMonitorProtocol::makeFramedPacket(KXMonitorPacketType::rawFrame, state.range(0),
                                                     [&](std::span<std::uint8_t> out) {
                                                       std::memcpy(out.data(), encoded.data(), size);
                                                       return true;
                                                     });
    completed = false;
    pair.secure->sendPlainFramedPacket(std::move(*frame), transport, [&](std::optional<KZSecureSendError>) {
      std::lock_guard lock(mutex);
      completed = true;
      done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return completed; });
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(kFramePayload)->Arg(kRawFramePayload);
BENCHMARK(BM_AeadSealInPlace)->Arg(kFramePayload)->Arg(kRawFramePayload);
BENCHMARK(BM_SealPlaintext)->Arg(kFramePayload)->Arg(kRawFramePayload);
BENCHMARK(BM_DecryptPayload)->Arg(kFramePayload)->Arg(kRawFramePayload)->UseManualTime();
BENCHMARK(BM_SendPath)->Arg(kFramePayload)->Arg(kRawFramePayload)->UseRealTime();

BENCHMARK_MAIN();
