#include "sender/link/wire/monitor_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "tests/sender/link/support/byte_helpers.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
namespace P = KXMonitorProtocol;

constexpr std::uint8_t kHeartbeat = 0x30;

KXReceiveBuffer bufferWith(const std::vector<std::uint8_t>& bytes) {
  KXReceiveBuffer buffer;
  buffer.append(bytes);
  return buffer;
}

TEST(KXMonitorPacketTypeTest, RawValuesInDeclarationOrder) {
  const std::vector<std::uint8_t> expected = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x10, 0x11, 0x12, 0x13, 0x20,
                                              0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x30, 0x31, 0x32, 0x33,
                                              0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x40};
  std::vector<std::uint8_t> raw;
  for (KXMonitorPacketType type : kKXMonitorPacketTypeAllCases) raw.push_back(rawValue(type));
  EXPECT_EQ(raw, expected);
}

TEST(KXMonitorPacketTypeTest, EveryByteMapsToItsCaseOrToNone) {
  std::set<std::uint8_t> known;
  for (KXMonitorPacketType type : kKXMonitorPacketTypeAllCases) known.insert(rawValue(type));
  for (int byte = 0; byte <= 0xFF; ++byte) {
    const auto type = packetTypeFromRawValue(static_cast<std::uint8_t>(byte));
    if (known.contains(static_cast<std::uint8_t>(byte))) {
      ASSERT_TRUE(type) << byte;
      EXPECT_EQ(rawValue(*type), byte);
    } else {
      EXPECT_FALSE(type) << byte;
    }
  }
}

TEST(MakePacketTest, WritesLengthTypeAndPayload) {
  EXPECT_THAT(P::makePacket(KXMonitorPacketType::heartbeat, bytesOf("abc")),
              ElementsAre(0x00, 0x00, 0x00, 0x04, 0x30, 'a', 'b', 'c'));
  EXPECT_THAT(P::makePacket(KXMonitorPacketType::connectionProbe, {}), ElementsAre(0x00, 0x00, 0x00, 0x01, 0x40));
  const std::string payload(0x012345, 'x');
  const KXBytes frame = P::makePacket(KXMonitorPacketType::videoFrame, bytesOf(payload));
  EXPECT_THAT(std::span(frame).first(5), ElementsAre(0x00, 0x01, 0x23, 0x46, 0x21));
  EXPECT_EQ(textOf(std::span(frame).subspan(5)), payload);
}

TEST(MakeFramedPacketTest, WriterFillsExactlyThePayloadArea) {
  std::size_t regionSize = 0;
  const auto frame = P::makeFramedPacket(KXMonitorPacketType::videoFrame, 3, [&](std::span<std::uint8_t> region) {
    regionSize = region.size();
    region[0] = 7, region[1] = 8, region[2] = 9;
    return true;
  });
  EXPECT_EQ(regionSize, 3u);
  ASSERT_TRUE(frame);
  EXPECT_THAT(*frame, ElementsAre(0x00, 0x00, 0x00, 0x04, 0x21, 7, 8, 9));
}

TEST(MakeFramedPacketTest, EmptyPayloadSkipsTheWriter) {
  bool called = false;
  const auto frame = P::makeFramedPacket(KXMonitorPacketType::heartbeat, 0, [&](std::span<std::uint8_t>) {
    called = true;
    return false;
  });
  ASSERT_TRUE(frame);
  EXPECT_THAT(*frame, ElementsAre(0x00, 0x00, 0x00, 0x01, kHeartbeat));
  EXPECT_FALSE(called);
}

TEST(MakeFramedPacketTest, RefusesBadCountsAndFailedWriters) {
  int calls = 0;
  const auto writer = [&](std::span<std::uint8_t>) { return ++calls, true; };
  EXPECT_FALSE(P::makeFramedPacket(KXMonitorPacketType::videoFrame, -1, writer));
  EXPECT_FALSE(P::makeFramedPacket(KXMonitorPacketType::videoFrame, 67108864, writer));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(P::makeFramedPacket(KXMonitorPacketType::videoFrame, 10, [](std::span<std::uint8_t>) { return false; }));
}

TEST(MakeFramedPacketTest, LargestPayloadIsAccepted) {
  const auto frame = P::makeFramedPacket(KXMonitorPacketType::rawFrame, 67108863, [](std::span<std::uint8_t> region) {
    std::fill(region.begin(), region.end(), 0xAB);
    return true;
  });
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size(), 67108868u);
  EXPECT_EQ(P::readBE32(*frame, 0), 67108864u);
  EXPECT_EQ(frame->back(), 0xAB);
}

TEST(ReadBE32Test, ReadsAtOffset) {
  const std::vector<std::uint8_t> bytes = {0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(P::readBE32(bytes, 1), 0x12345678u);
  EXPECT_EQ(P::readBE32(bytes, 2), 0x3456789Au);
}

// drainPacket

TEST(DrainPacketTest, FewerThanFiveBytesWaitAndStay) {
  const std::vector<std::uint8_t> frame = frameBytes(1, kHeartbeat);
  for (std::size_t count = 0; count < 5; ++count) {
    KXReceiveBuffer buffer = bufferWith({frame.begin(), frame.begin() + count});
    EXPECT_FALSE(P::drainPacket(buffer)) << count;
    EXPECT_EQ(buffer.size(), count);
  }
}

TEST(DrainPacketTest, LengthOneYieldsEmptyPayloadAndEmptiesTheBuffer) {
  KXReceiveBuffer buffer = bufferWith(frameBytes(1, kHeartbeat));
  const auto packet = P::drainPacket(buffer);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->type, KXMonitorPacketType::heartbeat);
  EXPECT_THAT(packet->payload, IsEmpty());
  EXPECT_TRUE(buffer.empty());
}

TEST(DrainPacketTest, HalfFrameStaysBehindAWholeOne) {
  const std::vector<std::uint8_t> second = frameBytes(5, 0x36, "wxyz");
  KXReceiveBuffer buffer = bufferWith(concat({frameBytes(4, kHeartbeat, "abc"), {second.begin(), second.begin() + 6}}));
  const auto packet = P::drainPacket(buffer);
  ASSERT_TRUE(packet);
  EXPECT_EQ(textOf(packet->payload), "abc");
  EXPECT_FALSE(P::drainPacket(buffer));
  EXPECT_THAT(vectorOf(buffer.readable()), ElementsAreArray(second.begin(), second.begin() + 6));

  buffer.append(std::span(second).subspan(6));
  const auto completed = P::drainPacket(buffer);
  ASSERT_TRUE(completed);
  EXPECT_EQ(completed->type, KXMonitorPacketType::clipboard);
  EXPECT_EQ(textOf(completed->payload), "wxyz");
  EXPECT_TRUE(buffer.empty());
}

TEST(DrainPacketTest, LargestLengthWaitsForTheWholeFrame) {
  const std::vector<std::uint8_t> start = frameBytes(67108864, 0x22, "partial");
  KXReceiveBuffer buffer = bufferWith(start);
  EXPECT_FALSE(P::drainPacket(buffer));
  EXPECT_EQ(buffer.size(), start.size());
}

struct BadLength {
  std::uint32_t length;
  const char* text;
};

class DrainPacketBadLengthTest : public ::testing::TestWithParam<BadLength> {};

TEST_P(DrainPacketBadLengthTest, ThrowsWithTheLengthAndConsumesNothing) {
  const std::vector<std::uint8_t> bytes = frameBytes(GetParam().length, kHeartbeat, "payload");
  KXReceiveBuffer buffer = bufferWith(bytes);
  try {
    P::drainPacket(buffer);
    FAIL() << "no error";
  } catch (const KXMonitorProtocolError& error) {
    EXPECT_EQ(error.kind(), KXMonitorProtocolError::Kind::invalidPacketLength);
    EXPECT_EQ(error.length(), GetParam().length);
    EXPECT_STREQ(error.what(), GetParam().text);
  }
  EXPECT_EQ(vectorOf(buffer.readable()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Limits, DrainPacketBadLengthTest,
                         ::testing::Values(BadLength{0, "invalid packet length 0"},
                                           BadLength{67108865, "invalid packet length 67108865"},
                                           BadLength{0xFFFFFFFF, "invalid packet length 4294967295"}));

TEST(DrainPacketTest, BadLengthAfterAGoodFrameThrowsOnTheNextCall) {
  const std::vector<std::uint8_t> bad = frameBytes(0, kHeartbeat);
  KXReceiveBuffer buffer = bufferWith(concat({frameBytes(2, kHeartbeat, "1"), bad}));
  ASSERT_TRUE(P::drainPacket(buffer));
  EXPECT_THROW(P::drainPacket(buffer), KXMonitorProtocolError);
  EXPECT_EQ(vectorOf(buffer.readable()), bad);
}

class DrainPacketUnknownTypeTest : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(DrainPacketUnknownTypeTest, IsSkippedWholeInTheSameCall) {
  KXReceiveBuffer buffer = bufferWith(concat({frameBytes(4, GetParam(), "xyz"), frameBytes(3, kHeartbeat, "hb")}));
  const auto packet = P::drainPacket(buffer);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->type, KXMonitorPacketType::heartbeat);
  EXPECT_EQ(textOf(packet->payload), "hb");
  EXPECT_TRUE(buffer.empty());
}

INSTANTIATE_TEST_SUITE_P(NoPacketTypes, DrainPacketUnknownTypeTest,
                         ::testing::Values(0x00, 0x07, 0x0F, 0x14, 0x1F, 0x28, 0x2F, 0x3E, 0x3F, 0x41, 0xFF));

TEST(DrainPacketTest, SeveralUnknownFramesAreSkippedInOneCall) {
  KXReceiveBuffer buffer = bufferWith(
      concat({frameBytes(1, 0x07), frameBytes(3, 0x3E, "ab"), frameBytes(2, 0x41, "c"), frameBytes(2, 0x31, "t")}));
  const auto packet = P::drainPacket(buffer);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->type, KXMonitorPacketType::teardown);
  EXPECT_TRUE(buffer.empty());
}

TEST(DrainPacketTest, IncompleteUnknownFrameIsWaitedFor) {
  const std::vector<std::uint8_t> partial = frameBytes(10, 0x3E, "abc");
  KXReceiveBuffer buffer = bufferWith(partial);
  EXPECT_FALSE(P::drainPacket(buffer));
  EXPECT_EQ(vectorOf(buffer.readable()), partial);
}

TEST(DrainPacketTest, OnlyUnknownFramesLeaveNothingAndYieldNone) {
  const std::vector<std::uint8_t> partial = frameBytes(3, kHeartbeat, "a");
  KXReceiveBuffer buffer = bufferWith(concat({frameBytes(2, 0x41, "x"), partial}));
  EXPECT_FALSE(P::drainPacket(buffer));
  EXPECT_EQ(vectorOf(buffer.readable()), partial);
}

// A stream fed in chunks of every size from 1 to 17 bytes yields the same frames, in order, as when it
// arrives at once: the read offset and compaction never lose, repeat or reorder bytes.
TEST(DrainPacketTest, ChunkedArrivalYieldsEveryFrameInOrder) {
  std::vector<std::uint8_t> stream;
  std::vector<std::string> payloads;
  for (int i = 0; i < 200; ++i) {
    std::string payload(static_cast<std::size_t>(i * 7 % 41), static_cast<char>('a' + i % 26));
    payloads.push_back(payload);
    const std::uint8_t type = i % 5 == 0 ? 0x3F : kHeartbeat;  // every fifth frame is of no packet type
    const auto frame = frameBytes(static_cast<std::uint32_t>(payload.size() + 1), type, payload);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  for (std::size_t chunk = 1; chunk <= 17; ++chunk) {
    KXReceiveBuffer buffer;
    std::vector<std::string> received;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      buffer.append(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)));
      while (auto packet = P::drainPacket(buffer)) received.push_back(textOf(packet->payload));
    }
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
      if (i % 5 != 0) expected.push_back(payloads[i]);
    }
    EXPECT_EQ(received, expected) << "chunk " << chunk;
    EXPECT_TRUE(buffer.empty());
  }
}

}  // namespace
