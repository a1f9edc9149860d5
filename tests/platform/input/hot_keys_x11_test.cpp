#include "platform/input/hot_keys.h"

#include <poll.h>

#include <chrono>
#include <gtest/gtest.h>

#include "platform/input/input_injector.h"
#include "tests/support/xvfb_server.h"

namespace qv::input {
namespace {

bool dispatchUntil(HotKeys& hotKeys, const int& count, int wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (count < wanted && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{hotKeys.fileDescriptor(), POLLIN, 0};
    poll(&fd, 1, 500);
    if (hotKeys.dispatch() != InputError::none) return false;
  }
  return count >= wanted;
}

TEST(HotKeysX11, AGrabbedCombinationFiresOnceAndASecondClientFindsItUnavailable) {
  std::string startError;
  auto server = qv::test::XvfbServer::start({320, 240, 24, {}}, &startError);
  ASSERT_NE(server, nullptr) << startError;
  InputError error = InputError::none;
  auto hotKeys = HotKeys::open(server->display(), &error);
  ASSERT_NE(hotKeys, nullptr) << describe(error);
  auto other = HotKeys::open(server->display(), &error);
  ASSERT_NE(other, nullptr) << describe(error);
  auto injector = openX11InputInjector(server->display(), &error);
  ASSERT_NE(injector, nullptr) << describe(error);

  int presses = 0;
  HotKeyId id = 0;
  const HotKey commandF2{MacKeyCode{120}, kModifierCommand};
  ASSERT_EQ(hotKeys->add(commandF2, [&presses] { ++presses; }, &id), InputError::none);
  EXPECT_NE(id, 0u);
  HotKeyId otherId = 0;
  EXPECT_EQ(other->add(commandF2, [] {}, &otherId), InputError::hotKeyUnavailable);

  // F2 alone is not the combination; with Command it is.
  ASSERT_EQ(injector->keyDown(120), InputError::none);
  ASSERT_EQ(injector->keyUp(120), InputError::none);
  ASSERT_EQ(injector->keyDown(kMacCommand), InputError::none);
  ASSERT_EQ(injector->keyDown(120), InputError::none);
  ASSERT_EQ(injector->keyUp(120), InputError::none);
  ASSERT_EQ(injector->keyUp(kMacCommand), InputError::none);
  ASSERT_TRUE(dispatchUntil(*hotKeys, presses, 1));
  EXPECT_EQ(presses, 1);

  // Once released, the combination is free for the other client.
  hotKeys->remove(id);
  EXPECT_EQ(other->add(commandF2, [] {}, &otherId), InputError::none);
}

TEST(HotKeysX11, BrightnessKeysCanBeGrabbedAndUnknownCodesAreRefused) {
  std::string startError;
  auto server = qv::test::XvfbServer::start({320, 240, 24, {}}, &startError);
  ASSERT_NE(server, nullptr) << startError;
  InputError error = InputError::none;
  auto hotKeys = HotKeys::open(server->display(), &error);
  ASSERT_NE(hotKeys, nullptr) << describe(error);
  HotKeyId id = 0;
  EXPECT_EQ(hotKeys->add({SystemKey::brightnessUp, kModifierCommand}, [] {}, &id), InputError::none);
  EXPECT_EQ(hotKeys->add({MacKeyCode{63}, 0}, [] {}, &id), InputError::noKeyForCode);
}

}  // namespace
}  // namespace qv::input
