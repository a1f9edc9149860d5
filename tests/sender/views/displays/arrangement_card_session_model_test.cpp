// The card's model on a real session: what it reads, what it hands on, and the changes it reports.
#include <QSignalSpy>

#include "platform/dispatch/main_thread.h"
#include "platform/display/memory_display_server.h"
#include "sender/display/server_display_services.h"
#include "sender/views/displays/arrangement_card_session_model.h"
#include "tests/sender/link/support/session_fixture.h"

namespace {

using namespace session_test;
using namespace qv::display;

class ArrangementCardSessionModelTest : public SessionFixture {
 protected:
  void SetUp() override {
    mainID_ = server_.addPhysicalDisplay("eDP-1", {{0, 0}, {1728, 1117}}, true);
    makeDisplay_ = [this](KXDisplaySenderSession&) -> std::unique_ptr<KXSessionDisplayServices> {
      return std::make_unique<KXServerDisplayServices>(server_, memory_, [](double) {}, qv::dispatch::onMain);
    };
    makeSession();
    session_->setCapturePreset(KXDisplayCapturePreset::standard1080p);
  }
  void TearDown() override { session_.reset(); }

  MemoryDisplayServer server_{{8192, 4096}};
  KXVirtualDisplayModeMemory memory_{server_, *defaults_, qv::dispatch::onMain};
  DisplayID mainID_ = 0;
};

TEST_F(ArrangementCardSessionModelTest, ReadsTheSessionAndTheServerAndHandsDropsToTheSession) {
  KZSessionArrangementCardModel model(*session_);
  const KZArrangementTileSource source = model.tileSource();
  EXPECT_EQ(source.mainDisplayID, mainID_);
  ASSERT_EQ(source.displays.size(), 1u);
  EXPECT_EQ(source.liveVirtualDisplayID, 0u);
  EXPECT_EQ(source.preset, KXDisplayCapturePreset::standard1080p);
  EXPECT_FALSE(model.isConnected());

  QSignalSpy placement(&model, &KZArrangementCardModel::placementChanged);
  QSignalSpy stream(&model, &KZArrangementCardModel::streamChanged);
  model.applyExtendedDisplayWorldOrigin({-1280, 100}, {1280, 720});
  EXPECT_EQ(session_->extendedDisplayOffset(), (KZDisplayOffset{-1280, 100}));
  EXPECT_EQ(session_->extendedDisplayPlacement(), KZDisplayRelativePlacement::left);
  EXPECT_GE(placement.count(), 1);
  session_->setCapturePreset(KXDisplayCapturePreset::native5k);
  EXPECT_EQ(stream.count(), 1);

  // A display added to the server is reported once the main loop runs.
  QSignalSpy screens(&model, &KZArrangementCardModel::screensChanged);
  server_.addPhysicalDisplay("HDMI-1", {{1728, 0}, {1920, 1080}}, false);
  EXPECT_TRUE(screens.wait(10000));
  EXPECT_EQ(model.displays().size(), 2u);
}

}  // namespace
