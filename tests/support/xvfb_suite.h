#pragma once
// A test suite that shares one private Xvfb of Width x Height: started before its first test, killed after
// its last. Each test should begin with ASSERT_TRUE(server()) so that a server that did not come up fails it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/xvfb_server.h"

namespace qv::test {

template <int Width, int Height>
class XvfbSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    server() = XvfbServer::start({Width, Height, 24, {}}, &error);
    ASSERT_NE(server(), nullptr) << error;
  }
  static void TearDownTestSuite() { server().reset(); }

  static std::unique_ptr<XvfbServer>& server() {
    static std::unique_ptr<XvfbServer> running;
    return running;
  }
};

}  // namespace qv::test
