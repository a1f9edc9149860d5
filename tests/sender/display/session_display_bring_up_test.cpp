// A receiver's display profile on a linked session whose display facet runs on the in-memory display
// server: the virtual display, the fallback display, the recovery that places it, reconfiguration
// reports, and a stop at each wait, each ending with no display left behind.
#include <QSignalSpy>
#include <algorithm>

#include "platform/log/log.h"

#include "sender/texts/display_sender_l10n.h"
#include "tests/sender/display/display_session_fixture.h"

namespace {

using namespace session_test;
using namespace display_session_test;
using namespace qv::display;
using Status = KXDisplaySenderStatusState;

constexpr std::uint8_t kDisplayProfile = 0x11;

std::string profileJSON(int panelWidth, int panelHeight, int modeWidth, int modeHeight) {
  return "{\"receiverName\":\"Studio\",\"panelWidth\":" + std::to_string(panelWidth) +
         ",\"panelHeight\":" + std::to_string(panelHeight) + ",\"modeWidth\":" + std::to_string(modeWidth) +
         ",\"modeHeight\":" + std::to_string(modeHeight) +
         ",\"refreshRate\":60,\"hiDPI\":true,\"captureWidth\":5120,\"captureHeight\":2880}";
}

class SessionDisplayBringUpTest : public DisplaySessionFixture {
 protected:
  void deliverProfile(const std::string& json) {
    QSignalSpy taken(session_.get(), &KXDisplaySenderSession::packetReceived);
    receiver_.sendSealed(kDisplayProfile, ascii(json));
    ASSERT_TRUE(waitUntil([&] { return taken.count() > 0; }));
  }

  bool waitForStatus(Status::Case status) {
    return waitUntil([&] { return session_->statusState().kind() == status; });
  }

  static int loggedLines(const std::string& start) {
    const std::vector<qv::log::Entry> entries = qv::log::recent();
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const qv::log::Entry& entry) {
      return entry.message.starts_with(start);
    }));
  }

  // The stop drops the display on the next scheduler turn.
  void expectNoDisplayLeft() {
    advance(100ms, 100ms);
    EXPECT_FALSE(virtualDisplay());
  }
};

TEST_F(SessionDisplayBringUpTest, ExtendedProfileMakesTheDisplayStartsCaptureAndPlacesIt) {
  connectAndEstablish(receiver_);
  capture().startResults = {true};
  deliverProfile(profileJSON(5120, 2880, 2560, 1440));
  ASSERT_TRUE(waitForStatus(Status::Case::captureStartedWaitingFirstFrame));

  const std::optional<DisplayInfo> created = virtualDisplay();
  ASSERT_TRUE(created);
  // The 1440p preset renders at the stream size: a HiDPI mode backed by 2560 × 1440 pixels.
  EXPECT_EQ(created->mode, (DisplayMode{1280, 720, 2560, 1440, 60}));
  EXPECT_EQ(created->bounds.origin, (Point{1920, 0}));
  EXPECT_EQ(capture().captureStarts, std::vector<std::string>{"Studio"});
  EXPECT_EQ(session_->captureDisplay(), (KXCaptureDisplay{created->id, created->rootRect}));
  EXPECT_EQ(session_->virtualDisplayText(),
            KXDisplaySenderL10n::virtualDisplaySummary("Studio", created->id, KXDisplaySenderLanguage::english));

  // The recovery places it beside the main display 0.25 s after capture started; the root holds no
  // desktop above the main display, so it stays top-aligned.
  advance(250ms, 250ms);
  ASSERT_TRUE(waitUntil([&] { return virtualDisplay()->bounds.origin == Point{1920, 0}; }));

  session_->stop(true, KXDisplaySenderSession::kReasonUserStop);
  expectNoDisplayLeft();
}

TEST_F(SessionDisplayBringUpTest, MirrorProfileMirrorsTheMainDisplayAndCapturesIt) {
  session_->setCaptureSource(KXDisplayCaptureSource::desktopMirror);
  connectAndEstablish(receiver_);
  capture().startResults = {true};
  deliverProfile(profileJSON(5120, 2880, 2560, 1440));
  ASSERT_TRUE(waitForStatus(Status::Case::captureStartedWaitingFirstFrame));
  const std::optional<DisplayInfo> created = virtualDisplay();
  ASSERT_TRUE(created);
  EXPECT_EQ(created->mirrorOf, mainID_);
  EXPECT_EQ(session_->captureDisplay().displayID, mainID_);
  session_->stop(true, KXDisplaySenderSession::kReasonUserStop);
  expectNoDisplayLeft();
}

TEST_F(SessionDisplayBringUpTest, FailedCreationFallsBackToTheMainDisplayWithoutRecovery) {
  session_->setMatchRenderToStream(false);
  connectAndEstablish(receiver_);
  capture().startResults = {true};
  // Right of the main display, the receiver's panel would need a root wider than the server allows.
  deliverProfile(profileJSON(8000, 2000, 4000, 1000));
  ASSERT_TRUE(waitForStatus(Status::Case::captureStartedWaitingFirstFrame));
  EXPECT_FALSE(virtualDisplay());
  EXPECT_TRUE(session_->virtualDisplayFallbackState().isActive);
  EXPECT_EQ(session_->captureDisplay(), (KXCaptureDisplay{mainID_, Rect{{0, 0}, {1920, 1080}}}));
  EXPECT_EQ(session_->virtualDisplayText(), "Virtual display unavailable: streaming an existing display instead");
  EXPECT_EQ(session_->displayStateText(), session_->describeDisplayState(mainID_));

  // A display added while on the fallback asks for one restore attempt 1.0 s later.
  const DisplayID other = server_.addPhysicalDisplay("OTHER", {{1920, 0}, {800, 600}}, false);
  ASSERT_NE(other, 0u);
  ASSERT_TRUE(waitUntil([&] { return session_->isRestoringVirtualDisplayFromFallback(); }));
}

TEST_F(SessionDisplayBringUpTest, AFailedCaptureOfTheVirtualDisplayRetriesOnTheFallback) {
  connectAndEstablish(receiver_);
  capture().startResults = {false, true};
  deliverProfile(profileJSON(5120, 2880, 2560, 1440));
  ASSERT_TRUE(waitForStatus(Status::Case::captureStartedWaitingFirstFrame));
  EXPECT_EQ(capture().captureStarts.size(), 2u);
  EXPECT_EQ(capture().pipelineTeardowns, 1);
  EXPECT_FALSE(virtualDisplay());
  EXPECT_EQ(session_->captureDisplay().displayID, mainID_);
}

TEST_F(SessionDisplayBringUpTest, NothingToCaptureStopsTheSession) {
  connectAndEstablish(receiver_);
  capture().startResults = {false, false};
  deliverProfile(profileJSON(5120, 2880, 2560, 1440));
  ASSERT_TRUE(waitUntil([&] { return !session_->isConnected(); }));
  EXPECT_EQ(capture().captureStarts.size(), 2u);
  expectNoDisplayLeft();
}

TEST_F(SessionDisplayBringUpTest, AProfileThatCannotSizeADisplayKeepsTheLinkAndSaysSo) {
  connectAndEstablish(receiver_);
  deliverProfile(profileJSON(0, 2880, 2560, 1440));
  ASSERT_TRUE(waitForStatus(Status::Case::virtualDisplayCreationFailed));
  settle();
  EXPECT_TRUE(session_->isConnected());
  EXPECT_TRUE(capture().captureStarts.empty());
  EXPECT_FALSE(virtualDisplay());
}

TEST_F(SessionDisplayBringUpTest, NoDisplayAtAllEndsTheSessionWithTheCreationStatus) {
  connectAndEstablish(receiver_);
  server_.disconnect();
  deliverProfile(profileJSON(5120, 2880, 2560, 1440));
  ASSERT_TRUE(waitUntil([&] { return !session_->isConnected(); }));
  EXPECT_EQ(session_->statusState().kind(), Status::Case::virtualDisplayCreationFailed);
  EXPECT_TRUE(capture().captureStarts.empty());
}

TEST_F(SessionDisplayBringUpTest, AStopBeforeTheRecoveryRunsLeavesNothingBehind) {
  connectAndEstablish(receiver_);
  capture().startResults = {true};
  deliverProfile(profileJSON(5120, 2880, 2560, 1440));
  ASSERT_TRUE(waitForStatus(Status::Case::captureStartedWaitingFirstFrame));
  session_->stop(true, KXDisplaySenderSession::kReasonUserStop);
  advance(10s);  // every recovery wait passes; the task finds the display gone and ends
  EXPECT_FALSE(virtualDisplay());
  EXPECT_EQ(server_.rootSize(), (Size{1920, 1080}));
}

// The display this session has just placed is not a recovery event: no attempt moves it again.
TEST_F(SessionDisplayBringUpTest, TheRecoveryLeavesTheDisplayThisSessionPlacedAlone) {
  connectAndEstablish(receiver_);
  capture().startResults = {true};
  qv::log::clearRing();
  deliverProfile(profileJSON(5120, 2880, 2560, 1440));
  ASSERT_TRUE(waitForStatus(Status::Case::captureStartedWaitingFirstFrame));
  const std::optional<DisplayInfo> created = virtualDisplay();
  ASSERT_TRUE(created);
  advance(11s);
  EXPECT_EQ(loggedLines("Quorvastine: extended desktop recovery attempt"), 0);
  EXPECT_EQ(virtualDisplay()->bounds.origin, (Point{1920, 0}));
  EXPECT_EQ(session_->displayStateText(), session_->describeDisplayState(created->id));
  EXPECT_TRUE(session_->isConnected());  // its profile came in time
}

TEST_F(SessionDisplayBringUpTest, TheRecoveryPutsBackADisplayMovedBeforeItRuns) {
  connectAndEstablish(receiver_);
  capture().startResults = {true};
  qv::log::clearRing();
  deliverProfile(profileJSON(5120, 2880, 2560, 1440));
  ASSERT_TRUE(waitForStatus(Status::Case::captureStartedWaitingFirstFrame));
  const std::optional<DisplayInfo> created = virtualDisplay();
  ASSERT_TRUE(created);
  DisplayConfiguration configuration = server_.beginConfiguration();
  ASSERT_EQ(configuration.configureOrigin(created->id, {1920, 300}), DisplayError::none);
  ASSERT_EQ(configuration.commit(), DisplayError::none);
  advance(250ms, 250ms);
  ASSERT_TRUE(waitUntil([&] { return loggedLines("Quorvastine: extended desktop recovery attempt 1 ") == 1; }));
  EXPECT_EQ(virtualDisplay()->bounds.origin, (Point{1920, 0}));
}

// A profile that does not read as one is dropped with one escaped line each; a link with no usable profile
// 10 s after its secure channel came up ends, telling the receiver why.
TEST_F(SessionDisplayBringUpTest, UnusableProfilesAreLoggedAndALinkWithoutOneEndsAfterTenSeconds) {
  const struct {
    std::string payload;
    std::string logged;
  } drops[] = {
      {"not json\x1b[2J", "not json\\x1B[2J"},
      {"{\"receiverName\":5,\"panelWidth\":\"wide\"}", "{\"receiverName\":5,\"panelWidth\":\"wide\"}"},
  };
  connectAndEstablish(receiver_);
  qv::log::clearRing();
  for (const auto& drop : drops) {
    deliverProfile(drop.payload);
    EXPECT_EQ(loggedLines("receive: dropped display profile that does not read as one: " + drop.logged), 1)
        << drop.payload;
  }
  advance(9500ms);
  EXPECT_TRUE(session_->isConnected());
  advance(500ms);
  ASSERT_TRUE(waitUntil([&] { return !session_->isConnected(); }));
  EXPECT_EQ(session_->statusText(), "Connection closed: The receiver sent no usable display profile");
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<Frame> frames = receiver_.received();
    return !frames.empty() && frames.back().type == 0x31;
  }));
  const Frame last = receiver_.received().back();
  EXPECT_EQ(std::string(last.payload.begin(), last.payload.end()), "{\"reason\":\"sender_no_display_profile\"}");
  EXPECT_TRUE(capture().captureStarts.empty());
}

}  // namespace
