#include "platform/privacy/screen_capture_access.h"

#include <gtest/gtest.h>

#include "tests/support/xvfb_server.h"

namespace qv::privacy {
namespace {

TEST(ScreenCaptureAccess, GrantedOnADisplayWithTheCaptureExtensionsAndNothingWithoutOne) {
  std::string error;
  auto server = qv::test::XvfbServer::start({320, 240, 24, {}}, &error);
  ASSERT_NE(server, nullptr) << error;
  EXPECT_TRUE(checkScreenCaptureAccess(server->display()).granted());

  // A name no server answers to (a stopped server's number could be taken by a parallel test).
  const ScreenCaptureAccess none = checkScreenCaptureAccess("no-display");
  EXPECT_FALSE(none.displayOpens);
  EXPECT_FALSE(none.sharedMemory || none.cursorImages || none.damage);
  EXPECT_FALSE(none.granted());
}

}  // namespace
}  // namespace qv::privacy
