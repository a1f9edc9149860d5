#include "platform/privacy/privacy_x11.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tests/support/xvfb_server.h"

namespace qv::privacy {
namespace {

// Runs a probe and waits for its answer (the probe answers on its own thread).
std::optional<std::string> probe(PrivacyAccess& access) {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::optional<std::string>> answer;
  access.probeScreenContent([&](std::optional<std::string> failure) {
    std::lock_guard lock(mutex);
    answer = std::move(failure);
    answered.notify_one();
  });
  std::unique_lock lock(mutex);
  EXPECT_TRUE(answered.wait_for(lock, std::chrono::seconds(30), [&] { return answer.has_value(); }));
  return answer.value_or("no answer");
}

TEST(X11PrivacyAccess, AnXvfbDisplayGrantsAllThreeAndListsItsMonitors) {
  std::string error;
  auto server = qv::test::XvfbServer::start({320, 240, 24, {}}, &error);
  ASSERT_NE(server, nullptr) << error;
  X11PrivacyAccess access(server->display());
  EXPECT_EQ(access.check(), (Grants{true, true, true, {}}));
  EXPECT_EQ(access.requestInputMonitoring(), (Grants{true, true, true, {}}));
  EXPECT_EQ(probe(access), std::nullopt);
}

TEST(X11PrivacyAccess, WithoutADisplayNothingIsGrantedAndTheReasonSaysWhy) {
  const char* previous = std::getenv("DISPLAY");
  const std::string saved = previous != nullptr ? previous : "";
  ::unsetenv("DISPLAY");
  X11PrivacyAccess access;
  const Grants grants = access.check();
  EXPECT_FALSE(grants.screenCapture || grants.accessibility || grants.inputMonitoring);
  EXPECT_EQ(grants.reason, "cannot open X display (DISPLAY is not set)");
  EXPECT_FALSE(access.requestInputMonitoring().inputMonitoring);
  EXPECT_EQ(probe(access), "cannot open X display (DISPLAY is not set)");
  if (previous != nullptr) ::setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace qv::privacy
