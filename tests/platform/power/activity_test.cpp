#include "platform/power/activity.h"

#include <gtest/gtest.h>

#include "tests/support/xvfb_server.h"

namespace qv::power {
namespace {

TEST(PowerActivity, OnAnXDisplayTheDisplayIsWokenAndKeptOn) {
  std::string error;
  auto server = qv::test::XvfbServer::start({320, 240, 24, {}}, &error);
  ASSERT_NE(server, nullptr) << error;
  qv::test::ScopedDisplayVariable display(server->display());
  EXPECT_EQ(declareUserActivity(), 0);
  auto token = beginActivity("Quorvastine streaming active", true);
  ASSERT_NE(token, nullptr);
  EXPECT_TRUE(token->keepsDisplayOn());
  EXPECT_FALSE(beginActivity("Quorvastine streaming active", false)->keepsDisplayOn());
}

TEST(PowerActivity, WithoutADisplayWakingFailsAndTheTokenHoldsNoDisplay) {
  // A name no server answers to (a stopped server's number could be taken by a parallel test).
  qv::test::ScopedDisplayVariable display("no-display");
  EXPECT_NE(declareUserActivity(), 0);
  EXPECT_FALSE(beginActivity("Quorvastine streaming active", true)->keepsDisplayOn());
}

}  // namespace
}  // namespace qv::power
