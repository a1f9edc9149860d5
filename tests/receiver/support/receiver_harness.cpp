#include "receiver_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/dnssd/dnssd_memory.h"
#include "receiver/app/loop.h"
#include "receiver/app/startup.h"
#include "receiver/discovery/bonjour.h"
#include "receiver/link/listener.h"

namespace qvtest {

ReceiverHarness::ReceiverHarness(const std::function<void(const std::filesystem::path&)>& prepare)
    : ctx_(std::make_unique<kx_receiver_context>()) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("XDG_DATA_HOME", (folder_.path() / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
  setenv("QV_LOG_SYSLOG", "0", 1);
  setenv("QV_RECEIVER_CAMERA", "synthetic", 1);  // no test opens a real camera
  const std::string sec_dir = (folder_.path() / "sec").string();
  if (prepare) prepare(sec_dir);
  kx_options options;
  options.fullscreen = false;
  options.sec_dir = sec_dir.c_str();
  options.port = 0;
  ctx_->clock = {clock, this};
  // Service discovery on an in-process network, so that no test depends on a daemon.
  ctx_->discovery.registry = std::make_unique<qv::dnssd::MemoryRegistry>(kx_bonjour_executor(&ctx_->discovery));
  kx_startup_open(ctx_.get(), options);
  if (ctx_->link.listen_fd < 0) throw std::runtime_error("receiver did not start");
}

ReceiverHarness::~ReceiverHarness() {
  if (peer_ >= 0) close(peer_);
  kx_startup_close(ctx_.get());
}

std::uint64_t ReceiverHarness::clock(void* arg) { return static_cast<ReceiverHarness*>(arg)->now_; }

void ReceiverHarness::wait_a_little() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void ReceiverHarness::pass() {
  bool may_sleep = false;
  kx_loop_pass(ctx_.get(), &may_sleep);
}

void ReceiverHarness::pump_for(int passes) {
  for (int i = 0; i < passes; ++i) {
    pass();
    wait_a_little();
  }
}

Bytes ReceiverHarness::connect() {
  if (peer_ >= 0) close(peer_);
  inbox_.clear();
  peer_eof_ = false;
  peer_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(kx_listener_local_port(ctx_->link.listen_fd)));
  if (::connect(peer_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
  fcntl(peer_, F_SETFL, fcntl(peer_, F_GETFL) | O_NONBLOCK);
  auto hello = next_frame();
  if (!hello || hello->type != 0x01) throw std::runtime_error("no secure hello");
  return hello->payload;
}

void ReceiverHarness::send(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(peer_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pass();
    } else {
      return;  // the receiver closed the connection
    }
  }
}

bool ReceiverHarness::read_available() {
  std::uint8_t buf[65536];
  bool got = false;
  for (;;) {
    const ssize_t n = recv(peer_, buf, sizeof buf, 0);
    if (n > 0) {
      inbox_.insert(inbox_.end(), buf, buf + n);
      got = true;
    } else {
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) peer_eof_ = true;
      return got;
    }
  }
}

std::optional<Frame> ReceiverHarness::take_frame() {
  if (inbox_.size() < 5) return std::nullopt;
  const std::uint32_t len = (std::uint32_t{inbox_[0]} << 24) | (std::uint32_t{inbox_[1]} << 16) |
                            (std::uint32_t{inbox_[2]} << 8) | inbox_[3];
  if (inbox_.size() < std::size_t{len} + 4) return std::nullopt;
  Frame f{inbox_[4], Bytes(inbox_.begin() + 5, inbox_.begin() + 4 + len)};
  inbox_.erase(inbox_.begin(), inbox_.begin() + 4 + len);
  return f;
}

std::optional<Frame> ReceiverHarness::next_frame() {
  std::optional<Frame> frame;
  pump_until([&] {
    read_available();
    frame = take_frame();
    return frame.has_value() || peer_eof_;
  });
  return frame;
}

std::vector<Frame> ReceiverHarness::drain_frames() {
  read_available();
  std::vector<Frame> frames;
  while (auto f = take_frame()) frames.push_back(*f);
  return frames;
}

bool ReceiverHarness::closed_by_receiver() {
  pump_until([&] {
    read_available();
    return peer_eof_;
  });
  return peer_eof_ && ctx_->link.client_fd < 0;
}

bool ReceiverHarness::handshake(SenderPeer& sender, bool pin_pairing) {
  const Bytes hello = connect();
  send(make_frame(0x02, sender.reply(hello, pin_pairing ? std::string(ctx_->sec.session.pin) : std::string())));
  const auto challenge = next_frame();
  Bytes confirm;
  if (!challenge || challenge->type != 0x03 || !sender.challenge(challenge->payload, &confirm)) return false;
  if (pin_pairing) send(make_frame(0x06, confirm));
  return pump_until([&] { return ctx_->sec.session.state == KX_SEC_ESTABLISHED; });
}

std::optional<Frame> ReceiverHarness::next_app_frame(SenderPeer& sender) {
  for (;;) {
    const auto frame = next_frame();
    if (!frame || frame->type != 0x05) return std::nullopt;
    Frame inner;
    if (!sender.open(frame->payload, &inner.type, &inner.payload)) return std::nullopt;
    if (inner.type != 0x38 || keep_tweak_reports) return inner;
  }
}

}  // namespace qvtest
