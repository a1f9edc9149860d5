// Asking for permissions, the revision counter, the permissions window, the panes and the relaunch.
#include <gtest/gtest.h>

#include "tests/sender/service/service_fixture.h"

namespace service_test {
namespace {

using namespace std::chrono_literals;
using Pane = qv::settingspane::Pane;

TEST_F(ServiceFixture, ScreenRecordingIsProbedFirstAndThePaneOpensOnTheSecondDeniedRequest) {
  KXDisplaySenderService& service = makeService();
  service.requestScreenRecordingPermission(true);
  EXPECT_EQ(privacy_.probesStarted, 1);
  EXPECT_TRUE(panes_.opened.empty());
  EXPECT_EQ(service.privacyPermissionsRevision(), 1);

  service.requestScreenRecordingPermission(true);
  EXPECT_EQ(privacy_.probesStarted, 1);
  EXPECT_EQ(panes_.opened, std::vector<Pane>{Pane::screenRecording});
  EXPECT_EQ(service.privacyPermissionsRevision(), 2);

  // The probe's answer raises the counter once more, failed or not, on the main queue.
  EXPECT_EQ(privacy_.finishProbes("cannot open X display :99"), 1);
  EXPECT_EQ(service.privacyPermissionsRevision(), 2);
  runPass();
  EXPECT_EQ(service.privacyPermissionsRevision(), 3);

  privacy_.grants.screenCapture = true;
  service.requestScreenRecordingPermission(true);
  service.requestScreenRecordingPermission(false);
  EXPECT_EQ(panes_.opened.size(), 1u);
  EXPECT_EQ(service.privacyPermissionsRevision(), 5);
}

TEST_F(ServiceFixture, InputMonitoringRequestsAndActivationsRaiseTheCounter) {
  KXDisplaySenderService& service = makeService();
  runPass();
  const int refreshes = brightness_.updates;
  service.requestInputMonitoringPermission();
  EXPECT_EQ(privacy_.inputMonitoringRequests, 1);
  ASSERT_TRUE(activate_);
  activate_();
  activate_();
  EXPECT_EQ(service.privacyPermissionsRevision(), 3);
  runPass();
  EXPECT_EQ(brightness_.updates, refreshes + 1);

  service.openAccessibilitySettings();
  service.openInputMonitoringSettings();
  EXPECT_EQ(panes_.opened, (std::vector<Pane>{Pane::accessibility, Pane::inputMonitoring}));
}

TEST_F(ServiceFixture, ThePermissionsWindowOpensOnceAndClosesWithItsFlag) {
  KXDisplaySenderService& service = makeService();
  service.setShowingPermissionAssistant(true);
  service.setShowingPermissionAssistant(true);
  EXPECT_EQ(assistantWindows_, std::vector<bool>{true});
  service.setShowingPermissionAssistant(false);
  EXPECT_EQ(assistantWindows_, (std::vector<bool>{true, false}));
  EXPECT_FALSE(service.showingPermissionAssistant());
}

class Relaunch : public ConnectedServiceFixture {};

TEST_F(Relaunch, StopsTheSessionsThenStartsTheNewInstanceAndEnds) {
  KXDisplaySenderService& service = makeConnectedService();
  service.setShowingPermissionAssistant(true);
  service.restartAfterPermissionChange();
  service.restartAfterPermissionChange();
  EXPECT_FALSE(service.showingPermissionAssistant());
  ASSERT_TRUE(session_test::waitUntil([&] { return terminations_ == 1; }));
  // Everything the sender wrote has been read once the receiver sees its end of the connection.
  ASSERT_TRUE(session_test::waitUntil([&] { return receiver_.senderClosed(); }));
  EXPECT_EQ(teardowns(), 1);
  EXPECT_EQ(newInstances_, 1);
  scheduler_.advance(3s);
  EXPECT_EQ(newInstances_, 1);
  EXPECT_EQ(terminations_, 1);
}

TEST_F(Relaunch, KeepsRunningWhenTheNewInstanceDoesNotStart) {
  KXDisplaySenderService& service = makeConnectedService();
  newInstanceStarts_ = false;
  service.restartAfterPermissionChange();
  ASSERT_TRUE(session_test::waitUntil([&] { return newInstances_ == 1; }));
  scheduler_.advance(3s);
  EXPECT_EQ(newInstances_, 1);
  EXPECT_EQ(terminations_, 0);
  // A later attempt may try again.
  newInstanceStarts_ = true;
  service.restartAfterPermissionChange();
  ASSERT_TRUE(session_test::waitUntil([&] { return terminations_ == 1; }));
}

}  // namespace
}  // namespace service_test
