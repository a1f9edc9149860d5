// The send queue over a real socket pair whose peer reads only when told to.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "receiver/link/tx_queue.h"

namespace {

class SendQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    const int small = 4096;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(kx_tx_queue_init(&queue, 65536), 0);
  }
  void TearDown() override {
    kx_tx_queue_free(&queue);
    close(fds[0]);
    close(fds[1]);
  }
  // Appends what the peer can read now to `into`.
  void read_peer(std::vector<std::uint8_t>& into) {
    std::uint8_t buf[65536];
    for (ssize_t n; (n = read(fds[1], buf, sizeof buf)) > 0;) into.insert(into.end(), buf, buf + n);
  }
  std::size_t drain_peer() {
    std::vector<std::uint8_t> buf(1 << 20);
    std::size_t total = 0;
    for (ssize_t n; (n = read(fds[1], buf.data(), buf.size())) > 0;) total += static_cast<std::size_t>(n);
    return total;
  }
  int fds[2];
  kx_tx_queue queue;
};

TEST_F(SendQueue, AcceptedSendLeavesRingEmptyAndPartialQueuesExactlyTheRest) {
  const std::vector<std::uint8_t> small(100, 1);
  ASSERT_EQ(kx_tx_queue_send(&queue, fds[0], small.data(), small.size(), 1000), 0);
  EXPECT_EQ(queue.held, 0u);
  EXPECT_EQ(drain_peer(), 100u);

  const std::vector<std::uint8_t> big(60000, 2);
  ASSERT_EQ(kx_tx_queue_send(&queue, fds[0], big.data(), big.size(), 1000), 0);
  const std::size_t queued = queue.held;
  EXPECT_GT(queued, 0u);
  std::size_t received = drain_peer();
  EXPECT_EQ(received + queue.held, big.size());
  while (queue.held > 0) {
    ASSERT_EQ(kx_tx_queue_flush(&queue, fds[0], 1001), 0);
    received += drain_peer();
  }
  EXPECT_EQ(received, big.size());
  EXPECT_EQ(queue.stall_start_ms, 0u);
}

TEST_F(SendQueue, BytesThatWrapAroundTheRingArriveInOrder) {
  // A period that does not divide the ring size, so that a misplaced byte shows.
  std::vector<std::uint8_t> stream(100000);
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i % 251);
  std::vector<std::uint8_t> received;

  const std::size_t first = 60000;
  ASSERT_EQ(kx_tx_queue_send(&queue, fds[0], stream.data(), first, 1000), 0);
  while (queue.held > 0) {
    read_peer(received);
    ASSERT_EQ(kx_tx_queue_flush(&queue, fds[0], 1000), 0);
  }
  ASSERT_GT(queue.read_idx, queue.cap - 30000) << "the ring is empty near its end";

  ASSERT_EQ(kx_tx_queue_send(&queue, fds[0], stream.data() + first, stream.size() - first, 1000), 0);
  ASSERT_LT(queue.write_idx, queue.read_idx) << "the queued bytes wrap around the end";
  while (queue.held > 0) {
    read_peer(received);
    ASSERT_EQ(kx_tx_queue_flush(&queue, fds[0], 1000), 0);
  }
  read_peer(received);
  EXPECT_TRUE(received == stream) << received.size() << " of " << stream.size() << " bytes";
}

TEST_F(SendQueue, PeerThatStopsReadingIsDroppedAfter3000Ms) {
  const std::vector<std::uint8_t> data(30000, 3);
  ASSERT_EQ(kx_tx_queue_send(&queue, fds[0], data.data(), data.size(), 10000), 0);
  ASSERT_GT(queue.held, 0u);
  EXPECT_EQ(kx_tx_queue_flush(&queue, fds[0], 10000), 0);
  EXPECT_EQ(kx_tx_queue_flush(&queue, fds[0], 12999), 0);
  EXPECT_EQ(kx_tx_queue_flush(&queue, fds[0], 13000), -1);
}

TEST_F(SendQueue, ProgressRestartsTheStallClock) {
  const std::vector<std::uint8_t> data(60000, 4);
  ASSERT_EQ(kx_tx_queue_send(&queue, fds[0], data.data(), data.size(), 10000), 0);
  drain_peer();
  EXPECT_EQ(kx_tx_queue_flush(&queue, fds[0], 12500), 0);
  ASSERT_GT(queue.held, 0u);
  EXPECT_EQ(kx_tx_queue_flush(&queue, fds[0], 15000), 0) << "the stall began at 12500";
}

TEST_F(SendQueue, FullRingDropsThePeer) {
  const std::vector<std::uint8_t> data(40000, 5);
  ASSERT_EQ(kx_tx_queue_send(&queue, fds[0], data.data(), data.size(), 1000), 0);
  EXPECT_EQ(kx_tx_queue_send(&queue, fds[0], data.data(), data.size(), 1000), -1);
}

TEST_F(SendQueue, ClosedPeerIsAnError) {
  close(fds[1]);
  fds[1] = socket(AF_UNIX, SOCK_STREAM, 0);
  const std::vector<std::uint8_t> data(10, 6);
  EXPECT_EQ(kx_tx_queue_send(&queue, fds[0], data.data(), data.size(), 1000), -1);
}

}  // namespace
