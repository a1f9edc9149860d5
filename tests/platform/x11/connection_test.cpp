#include "platform/x11/connection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/xvfb_server.h"

namespace qv::x11 {
namespace {

TEST(X11Connection, ADisplayThatDoesNotOpenIsNamedInTheError) {
  std::string error;
  auto server = qv::test::XvfbServer::start({320, 240, 24, {}}, &error);
  ASSERT_NE(server, nullptr) << error;
  const std::string missingScreen = server->display() + ".5";
  const struct {
    std::string name;
    std::string error;
  } cases[] = {
      {"no-display", "cannot open X display no-display"},
      {"", "cannot open X display (DISPLAY is not set)"},
      {missingScreen, "cannot open X display " + missingScreen},
  };
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved ? saved : "";
  unsetenv("DISPLAY");
  for (const auto& item : cases) {
    std::string text;
    EXPECT_FALSE(Connection::open(item.name, &text).has_value()) << item.name;
    EXPECT_EQ(text, item.error);
  }
  if (saved) setenv("DISPLAY", previous.c_str(), 1);
}

TEST(X11Connection, OpensTheNamedDisplayAndItsScreen) {
  std::string error;
  auto server = qv::test::XvfbServer::start({320, 240, 24, {}}, &error);
  ASSERT_NE(server, nullptr) << error;
  qv::test::ScopedDisplayVariable variable(server->display());
  for (const std::string& name : {server->display(), std::string()}) {
    std::optional<Connection> connection = Connection::open(name, &error);
    ASSERT_TRUE(connection.has_value()) << error;
    EXPECT_FALSE(connection->broken());
    EXPECT_EQ(connection->screen()->width_in_pixels, 320);
    EXPECT_NE(connection->root(), xcb_window_t{XCB_NONE});
  }
}

}  // namespace
}  // namespace qv::x11
