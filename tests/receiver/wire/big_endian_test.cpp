// The receiver's big-endian integers.

#include "receiver/wire/big_endian.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ReceiverBigEndian, ReadsAndWritesMostSignificantByteFirst) {
  const std::uint8_t bytes[] = {0x81, 0x02, 0xC3, 0xF4};
  EXPECT_EQ(kx_big_endian_read16(bytes), std::uint16_t{0x8102});
  EXPECT_EQ(kx_big_endian_read32(bytes), 0x8102C3F4u);
  std::uint8_t out[4] = {};
  kx_big_endian_write32(out, 0x8102C3F4u);
  EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
}

}  // namespace
