// The verbose stream snapshot: its console line, read back from the log ring, and its 60-second timer in
// virtual time.
#include "platform/log/log.h"
#include "tests/sender/link/support/session_fixture.h"

namespace {

using namespace session_test;

constexpr const char* kSnapshotPrefix = "Quorvastine: stream snapshot ";
const std::string kIdleLine =
    "Quorvastine: stream snapshot streaming=no fps=0 virtualID=0 online=no pendingPackets=0 inFlightEncode=0 "
    "ptsSeq=0 captured=0 droppedPacing=0 droppedPre=0 droppedPost=0";

std::vector<std::string> snapshotLines() {
  qv::log::Query query;
  query.subsystem = "console";
  std::vector<std::string> lines;
  for (const qv::log::Entry& entry : qv::log::recent(query)) {
    if (entry.message.starts_with(kSnapshotPrefix)) lines.push_back(entry.message);
  }
  return lines;
}

class SessionSnapshotTest : public SessionFixture {
 protected:
  void SetUp() override { qv::log::clearRing(); }
};

TEST_F(SessionSnapshotTest, ALineAtOnceThenEveryMinuteWhileOn) {
  KXDisplaySenderSession& session = makeSession();
  scheduler_.advance(120s);
  EXPECT_TRUE(snapshotLines().empty());

  session.setVerboseDisplayLogging(true);
  EXPECT_EQ(snapshotLines(), std::vector<std::string>{kIdleLine});
  scheduler_.advance(59s);
  EXPECT_EQ(snapshotLines().size(), 1u);
  scheduler_.advance(1s);
  EXPECT_EQ(snapshotLines().size(), 2u);
  scheduler_.advance(60s);
  EXPECT_EQ(snapshotLines().size(), 3u);

  session.setVerboseDisplayLogging(false);
  scheduler_.advance(300s);
  EXPECT_EQ(snapshotLines().size(), 3u);

  // On again: a line at once, and the period starts anew.
  scheduler_.advance(30s);
  session.setVerboseDisplayLogging(true);
  EXPECT_EQ(snapshotLines().size(), 4u);
  scheduler_.advance(59s);
  EXPECT_EQ(snapshotLines().size(), 4u);
  scheduler_.advance(1s);
  EXPECT_EQ(snapshotLines().size(), 5u);
}

TEST_F(SessionSnapshotTest, ASessionCreatedWithTheSwitchOnWritesItsFirstLineAtCreation) {
  session_ = std::make_unique<KXDisplaySenderSession>(KXDisplaySenderLanguage::english, false, true, true, true, true,
                                                      environment());
  EXPECT_EQ(snapshotLines(), std::vector<std::string>{kIdleLine});
  session_.reset();
  scheduler_.advance(120s);  // a session that is gone writes nothing more
  EXPECT_EQ(snapshotLines().size(), 1u);
}

TEST_F(SessionSnapshotTest, TheLineCarriesTheFrameRateTheVirtualDisplayAndThePipelineCounters) {
  KXDisplaySenderSession& session = makeSession();
  display().displayID = 0x4A2;
  display().onlineIDs = {1, 0x4A2};
  session.liveMetrics().setSenderFPS(30);
  capture().diagnostics = KXVideoPipelineDiagnostics{3, 2, 5'000'000'000, 1200, 7, 4, 1};
  session.setVerboseDisplayLogging(true);
  display().onlineIDs = {1};
  capture().diagnostics.reset();
  scheduler_.advance(60s);
  EXPECT_EQ(snapshotLines(),
            (std::vector<std::string>{
                "Quorvastine: stream snapshot streaming=no fps=30 virtualID=1186 online=yes pendingPackets=3 "
                "inFlightEncode=2 ptsSeq=5000000000 captured=1200 droppedPacing=7 droppedPre=4 droppedPost=1",
                "Quorvastine: stream snapshot streaming=no fps=30 virtualID=1186 online=no pendingPackets=0 "
                "inFlightEncode=0 ptsSeq=0 captured=0 droppedPacing=0 droppedPre=0 droppedPost=0"}));
}

TEST_F(SessionSnapshotTest, EachSessionWritesItsOwnLineOnItsOwnTimer) {
  KXDisplaySenderSession& first = makeSession();
  display().displayID = 1;
  auto second = std::make_unique<KXDisplaySenderSession>(KXDisplaySenderLanguage::english, false, true, true, true,
                                                         false, environment());
  dynamic_cast<KXMemoryDisplayServices&>(second->displayServices()).displayID = 2;

  first.setVerboseDisplayLogging(true);
  scheduler_.advance(30s);
  second->setVerboseDisplayLogging(true);
  scheduler_.advance(60s);
  std::vector<std::string> ids;
  for (const std::string& line : snapshotLines()) {
    ids.push_back(line.substr(line.find("virtualID="), line.find(" online") - line.find("virtualID=")));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"virtualID=1", "virtualID=2", "virtualID=1", "virtualID=2"}));
}

}  // namespace
