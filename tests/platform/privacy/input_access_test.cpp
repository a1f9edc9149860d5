#include "platform/privacy/input_access.h"

#include <gtest/gtest.h>

#include "tests/support/xvfb_server.h"

namespace qv::privacy {
namespace {

TEST(InputAccess, GrantedWithXInput2AndXtestAndNothingWithoutADisplay) {
  std::string error;
  auto server = qv::test::XvfbServer::start({320, 240, 24, {}}, &error);
  ASSERT_NE(server, nullptr) << error;
  const InputAccess access = checkInputAccess(server->display());
  EXPECT_TRUE(access.inputMonitoring());
  EXPECT_TRUE(access.accessibility());

  const InputAccess none = checkInputAccess("no-display");
  EXPECT_FALSE(none.displayOpens || none.xinput2 || none.xtest);
  EXPECT_FALSE(none.inputMonitoring());
  EXPECT_FALSE(none.accessibility());
}

}  // namespace
}  // namespace qv::privacy
