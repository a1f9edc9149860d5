// How long a trusted sender takes to get in while idle connections, opened again as soon as the receiver
// closes them, press on the handshake pool: 8 or 16 of them from 1, 4 or 8 loopback addresses. The
// receiver runs its own loop on the real clock; the flood and the sender have a thread each. Every row
// prints the median time to get in beside the median with no flood, measured in the same run on a fresh
// receiver just before; the goal is a ratio of at most 2.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "receiver/app/loop.h"
#include "receiver/link/listener.h"
#include "receiver/secure/sec_store.h"
#include "receiver_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using qvtest::Bytes;

constexpr int kTrials = 15;
constexpr auto kSettle = std::chrono::milliseconds(30);
constexpr auto kTrialLimit = std::chrono::seconds(5);

std::uint64_t real_ms(void*) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// A non-blocking TCP socket bound to `source`, connecting to the receiver on loopback.
int open_from(const std::string& source, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  remote.sin_port = htons(static_cast<std::uint16_t>(port));
  connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
  return fd;
}

// Idle connections, each opened again as soon as the receiver closes it, until `stop`.
void run_flood(int connections, int addresses, int port, const std::atomic<bool>& stop) {
  std::vector<std::string> sources;
  std::vector<pollfd> fds;
  for (int i = 0; i < connections; ++i) {
    sources.push_back("127.0.0." + std::to_string(2 + i % addresses));
    fds.push_back({open_from(sources.back(), port), POLLIN, 0});
  }
  std::uint8_t buf[4096];
  while (!stop) {
    if (poll(fds.data(), fds.size(), 1) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
      if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
      close(fds[i].fd);
      fds[i].fd = open_from(sources[i], port);
    }
  }
  for (const pollfd& p : fds) close(p.fd);
}

// Reads frames from a blocking socket with a deadline.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd) {}
  std::optional<qvtest::Frame> next(Clock::time_point deadline) {
    for (;;) {
      if (inbox_.size() >= 5) {
        const std::size_t len = std::size_t{inbox_[0]} << 24 | std::size_t{inbox_[1]} << 16 |
                                std::size_t{inbox_[2]} << 8 | inbox_[3];
        if (inbox_.size() >= len + 4) {
          qvtest::Frame frame{inbox_[4], Bytes(inbox_.begin() + 5, inbox_.begin() + 4 + len)};
          inbox_.erase(inbox_.begin(), inbox_.begin() + 4 + len);
          return frame;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left) + 1) <= 0) return std::nullopt;
      std::uint8_t buf[4096];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return std::nullopt;
      inbox_.insert(inbox_.end(), buf, buf + n);
    }
  }

 private:
  int fd_;
  Bytes inbox_;
};

void send_all(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// From connect to the verified challenge, in milliseconds; none when the receiver closed the connection
// or the trial ran out of time.
std::optional<double> get_in(qvtest::SenderPeer& sender, int port) {
  const auto start = Clock::now();
  const auto deadline = start + kTrialLimit;
  const int fd = open_from("127.0.0.1", port);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FrameReader reader(fd);
  std::optional<double> ms;
  const auto hello = reader.next(deadline);
  if (hello && hello->type == 0x01) {
    send_all(fd, qvtest::make_frame(0x02, sender.reply(hello->payload)));
    const auto challenge = reader.next(deadline);
    Bytes confirm;
    if (challenge && challenge->type == 0x03 && sender.challenge(challenge->payload, &confirm))
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  close(fd);
  return ms;
}

struct Figures {
  double median_ms = 0;
  int failed = 0;
};

// Runs the receiver's loop on this thread while the sender makes its trials beside `idle` flood connections.
Figures measure(int idle, int addresses) {
  qvtest::ReceiverHarness r;
  r.ctx().clock = {real_ms, nullptr};
  qvtest::SenderPeer sender;
  if (kx_sec_store_trust_peer(&r.ctx().sec.store, sender.public_key()) != 0) throw std::runtime_error("trust");
  const int port = kx_listener_local_port(r.ctx().link.listen_fd);
  std::atomic<bool> stop_flood{false};
  std::thread flood;
  if (idle > 0) flood = std::thread(run_flood, idle, addresses, port, std::cref(stop_flood));
  volatile std::sig_atomic_t stop_loop = 0;
  Figures figures;
  std::thread trials([&] {
    std::vector<double> times;
    for (int i = 0; i < kTrials; ++i) {
      std::this_thread::sleep_for(kSettle);
      if (auto ms = get_in(sender, port)) {
        times.push_back(*ms);
      } else {
        ++figures.failed;
      }
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) figures.median_ms = times[times.size() / 2];
    stop_loop = 1;
  });
  kx_loop_run(&r.ctx(), &stop_loop);
  trials.join();
  stop_flood = true;
  if (flood.joinable()) flood.join();
  return figures;
}

void BM_TrustedSenderGetsIn(benchmark::State& state) {
  const int idle = static_cast<int>(state.range(0));
  const int addresses = static_cast<int>(state.range(1));
  for (auto _ : state) {
    const Figures quiet = measure(0, 1);
    const Figures flood = measure(idle, addresses);
    state.counters["median_ms"] = flood.median_ms;
    state.counters["no_flood_median_ms"] = quiet.median_ms;
    state.counters["ratio"] = quiet.median_ms > 0 ? flood.median_ms / quiet.median_ms : 0;
    state.counters["goal_ratio"] = 2;
    state.counters["failed_trials"] = flood.failed + quiet.failed;
  }
}

BENCHMARK(BM_TrustedSenderGetsIn)
    ->ArgNames({"idle", "addresses"})
    ->ArgsProduct({{0, 8, 16}, {1, 4, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
