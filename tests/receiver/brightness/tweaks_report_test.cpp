// The receiver reports its display tweaks to the sender once the channel is established and on change.

#include <gtest/gtest.h>

#include <string>

#include "receiver/session/display_tweaks.h"
#include "receiver_harness.h"
#include "session_steps.h"

namespace {

TEST(DisplayTweaksReport, StatesGoOutOnceTheChannelIsEstablishedAndAgainOnlyOnChange) {
  qvtest::ReceiverHarness r;
  r.ctx().brightness.gamma = {[](void*) { return 1; }, [](void*, const double*) { return 0; }, [](void*) {}, nullptr};
  r.keep_tweak_reports = true;
  qvtest::SenderPeer sender;
  ASSERT_TRUE(qvtest::trusted_handshake(r, sender));
  auto frame = r.next_app_frame(sender);
  ASSERT_TRUE(frame && frame->type == 0x11);
  frame = r.next_app_frame(sender);
  ASSERT_TRUE(frame && frame->type == 0x38);
  EXPECT_EQ(std::string(frame->payload.begin(), frame->payload.end()), "{\"nightShift\":false,\"trueTone\":false}");

  r.now() += KX_TWEAKS_POLL_MS;
  r.send(sender.seal(0x30, std::string("a")));
  frame = r.next_app_frame(sender);
  ASSERT_TRUE(frame && frame->type == 0x30) << "no change, no report";

  r.send(sender.seal(0x38, std::string("{\"nightShift\":true}")));
  r.now() += KX_TWEAKS_POLL_MS;
  frame = r.next_app_frame(sender);
  ASSERT_TRUE(frame && frame->type == 0x38);
  EXPECT_EQ(std::string(frame->payload.begin(), frame->payload.end()), "{\"nightShift\":true,\"trueTone\":false}");
}

}  // namespace
