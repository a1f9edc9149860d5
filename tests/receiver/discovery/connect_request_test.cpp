// Connect-request tokens: at most one new token per 3 s, lapsing after 15 s.

#include <gtest/gtest.h>

#include "receiver/discovery/connect_request.h"

namespace {

TEST(ConnectRequest, NewTokenAtMostEveryThreeSeconds) {
  kx_connect_request req;
  EXPECT_TRUE(kx_connect_request_may_renew(&req, 100));
  kx_connect_request_make(&req, 100, 1700000000, "ABC", true);
  EXPECT_STREQ(req.token, "1700000000-1");
  EXPECT_STREQ(req.target, "ABC");
  EXPECT_TRUE(req.pair);
  EXPECT_FALSE(kx_connect_request_may_renew(&req, 3099));
  EXPECT_TRUE(kx_connect_request_may_renew(&req, 3100));
  EXPECT_TRUE(kx_connect_request_may_renew(&req, 50));  // the clock went back
  kx_connect_request_make(&req, 3100, -5, nullptr, true);
  EXPECT_STREQ(req.token, "0-2");
  EXPECT_STREQ(req.target, "");
  EXPECT_FALSE(req.pair);  // no target, no pairing
}

TEST(ConnectRequest, LapsesAfterFifteenSeconds) {
  kx_connect_request req;
  EXPECT_FALSE(kx_connect_request_expired(&req, 1000000));
  kx_connect_request_make(&req, 1000, 1, "T", false);
  EXPECT_FALSE(kx_connect_request_expired(&req, 15999));
  EXPECT_TRUE(kx_connect_request_expired(&req, 16000));
  kx_connect_request_drop(&req);
  EXPECT_FALSE(kx_connect_request_pending(&req));
  EXPECT_EQ(req.counter, 1u);
  EXPECT_FALSE(kx_connect_request_may_renew(&req, 2000));  // dropping does not allow a burst of tokens
}

}  // namespace
