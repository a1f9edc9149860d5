#include "sender/connection/reconnect_backoff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Row {
  int attempt;
  double jitter;
  double seconds;
};

TEST(ReconnectBackoff, DoublesFromTwoSecondsUpToThirtyWithJitter) {
  const Row rows[] = {
      {0, 0, 2},     {1, 0, 2},     {2, 0, 4},       {3, 0, 8},    {4, 0, 16},   {5, 0, 30},
      {100, 0, 30},  {0, 1, 2.3},   {1, 1, 2.3},     {2, 1, 4.6},  {3, 1, 9.2},  {4, 1, 18.4},
      {5, 1, 30},    {100, 1, 30},  {0, -1, 1.7},    {1, -1, 1.7}, {2, -1, 3.4}, {3, -1, 6.8},
      {4, -1, 13.6}, {5, -1, 25.5}, {100, -1, 25.5}, {1, 5, 2.3},  {1, -7, 1.7}, {-3, 0, 2},
  };
  for (const Row& row : rows) {
    EXPECT_NEAR(KZReconnectBackoff::delaySeconds(row.attempt, row.jitter), row.seconds, 1e-9)
        << "attempt " << row.attempt << " jitter " << row.jitter;
  }
}

TEST(ReconnectBackoff, NotANumberJitterCountsAsOne) {
  EXPECT_NEAR(KZReconnectBackoff::delaySeconds(2, std::numeric_limits<double>::quiet_NaN()), 4.6, 1e-9);
}

}  // namespace
