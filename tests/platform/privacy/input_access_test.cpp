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

// The probe keeps its connection between polls, yet answers for the display $DISPLAY names now and for a
// server that is still there.
TEST(InputAccessProbe, FollowsDisplayChangesAndAServerThatWentAway) {
  std::string error;
  auto full = qv::test::XvfbServer::start({320, 240, 24, {}}, &error);
  ASSERT_NE(full, nullptr) << error;
  auto withoutXtest = qv::test::XvfbServer::start({320, 240, 24, {"-extension", "XTEST"}}, &error);
  ASSERT_NE(withoutXtest, nullptr) << error;
  InputAccessProbe probe;
  {
    qv::test::ScopedDisplayVariable display(full->display());
    EXPECT_TRUE(probe.check().accessibility());
    EXPECT_TRUE(probe.check().inputMonitoring());
  }
  qv::test::ScopedDisplayVariable display(withoutXtest->display());
  const InputAccess other = probe.check();
  EXPECT_TRUE(other.inputMonitoring());
  EXPECT_FALSE(other.accessibility());

  const std::string name = withoutXtest->display();
  withoutXtest.reset();
  // A parallel test's server may take the freed number at once; then the probe rightly reaches that one.
  const InputAccess gone = probe.check();
  if (gone.displayOpens) {
    EXPECT_TRUE(checkInputAccess(name).displayOpens) << "reported a server that went away";
  }
}

}  // namespace
}  // namespace qv::privacy
