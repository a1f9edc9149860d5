#include "platform/privacy/screen_capture_access.h"

#include <gtest/gtest.h>

#include "tests/support/xvfb_server.h"

namespace qv::privacy {
namespace {

TEST(ScreenCaptureAccess, GrantedOnADisplayWithTheCaptureExtensionsAndNothingWithoutOne) {
  std::string error;
  auto server = qv::test::XvfbServer::start({320, 240, 24, {}}, &error);
  ASSERT_NE(server, nullptr) << error;
  const std::string display = server->display();
  const ScreenCaptureAccess access = checkScreenCaptureAccess(display);
  EXPECT_TRUE(access.granted());

  server.reset();  // the display is gone now
  const ScreenCaptureAccess none = checkScreenCaptureAccess(display);
  EXPECT_FALSE(none.displayOpens);
  EXPECT_FALSE(none.sharedMemory || none.cursorImages || none.damage);
  EXPECT_FALSE(none.granted());
}

}  // namespace
}  // namespace qv::privacy
