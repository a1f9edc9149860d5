// The session object and its texts, without a connection.
#include <QSignalSpy>

#include "tests/sender/link/support/session_fixture.h"

namespace {

using namespace session_test;
using Language = KXDisplaySenderLanguage;
using Status = KXDisplaySenderStatusState;

class SessionObjectTest : public SessionFixture {};

TEST_F(SessionObjectTest, AFreshSessionIsReadyWithItsTextsInItsLanguage) {
  KXDisplaySenderSession& session = makeSession(Language::german);
  EXPECT_EQ(session.receiverIP(), "");
  EXPECT_EQ(session.receiverDisplayName(), "");
  EXPECT_EQ(session.shortHostName(), std::nullopt);
  EXPECT_EQ(session.statusState().kind(), Status::Case::ready);
  EXPECT_EQ(session.statusText(), Status::plain(Status::Case::ready).text(Language::german));
  EXPECT_EQ(session.receiverPanelText(), "Warte auf das Displayprofil des Empfängers …");
  EXPECT_EQ(session.virtualDisplayText(), "Virtuelles Display: nicht erstellt");
  EXPECT_EQ(session.captureDisplayText(), "Aufnahme: nicht aktiv");
  EXPECT_EQ(session.displayStateText(), "Displaystatus: unbekannt");
  EXPECT_EQ(session.streamResolutionText(), "Erweiterter Schreibtisch · 2560 × 1440 · Standard · H.264");
  EXPECT_EQ(session.brightness(), 1.0);
  EXPECT_EQ(session.volume(), 0.5);
  EXPECT_FALSE(session.isReconnectPending());
}

TEST_F(SessionObjectTest, TheReceiverAddressIsStoredAndReadByTheNextSession) {
  makeSession().setReceiverIP("10.0.0.5");
  EXPECT_EQ(defaults_->string(KXDisplaySenderSession::kReceiverIPDefaultsKey), "10.0.0.5");
  EXPECT_EQ(makeSession().receiverIP(), "10.0.0.5");

  defaults_->remove(KXDisplaySenderSession::kReceiverIPDefaultsKey);
  session_->setReceiverIP("10.0.0.5");  // the same value is written again
  EXPECT_EQ(defaults_->string(KXDisplaySenderSession::kReceiverIPDefaultsKey), "10.0.0.5");

  defaults_->set(KXDisplaySenderSession::kReceiverIPDefaultsKey, std::int64_t{7});
  EXPECT_EQ(makeSession().receiverIP(), "");
}

TEST_F(SessionObjectTest, TheReceiverIsNamedByItsDiscoveredHostElseByItsAddress) {
  KXDisplaySenderSession& session = makeSession();
  session.setReceiverIP(" 192.168.1.40\n");
  EXPECT_EQ(session.receiverDisplayName(), "192.168.1.40");

  KXDiscoveredReceiver usbOnly;
  usbOnly.serviceName = "Desk";
  usbOnly.hostName = "desk.local.";
  usbOnly.preferredIP = "10.9.9.9";
  usbOnly.usbIP = "169.254.1.1";
  KXDiscoveredReceiver network = usbOnly;
  network.hostName = "studio.local.";
  network.networkIP = "192.168.1.41";
  host_.setDiscoveredReceivers({usbOnly, network});
  session.setReceiverIP("169.254.1.1");
  EXPECT_EQ(session.shortHostName(), std::nullopt);  // the USB address is not compared
  session.setReceiverIP("192.168.1.41");
  EXPECT_EQ(session.shortHostName(), "studio");
  EXPECT_EQ(session.receiverDisplayName(), "studio");
  session.setReceiverIP("nothing");
  session.setSelectedReceiverID("service:Desk");
  EXPECT_EQ(session.receiverDisplayName(), "desk");
}

TEST_F(SessionObjectTest, DirectCableNeedsTwoAddressesAndABridgeOrTwoLinkLocalOnes) {
  struct Row {
    KXTransportKind transport;
    std::string local;
    std::string receiver;
    bool direct;
  };
  const Row rows[] = {
      {KXTransportKind::networkLink, "169.254.3.3", "169.254.9.9", true},
      {KXTransportKind::networkLink, "169.254.3.3", "192.168.1.9", false},
      {KXTransportKind::thunderboltBridge, "10.0.0.1", "192.168.1.9", true},
      {KXTransportKind::thunderboltBridge, "10.0.0.1", "  ", false},
  };
  KXDisplaySenderSession& session = makeSession();
  for (const Row& row : rows) {
    session.setTransportKind(row.transport);
    session.setLocalInterfaceIP(row.local);
    session.setReceiverIP(row.receiver);
    EXPECT_EQ(session.isBoundOverDirectCable(), row.direct) << row.local << " " << row.receiver;
  }
}

TEST_F(SessionObjectTest, StatusDrivesDialingAndTheSharingMenuFlag) {
  KXDisplaySenderSession& session = makeSession();
  QSignalSpy dialing(&session, &KXDisplaySenderSession::isDialingChanged);
  QSignalSpy text(&session, &KXDisplaySenderSession::statusTextChanged);

  session.setStatus(Status::connecting("studio"));
  session.setStatus(Status::connecting("studio 2"));
  EXPECT_TRUE(session.isDialing());
  EXPECT_EQ(dialing.count(), 1);
  session.setStatus(Status::plain(Status::Case::waitingDisplayProfile));
  EXPECT_FALSE(session.isDialing());
  EXPECT_EQ(dialing.count(), 2);

  session.setStatus(Status::plain(Status::Case::stopped));
  session.setStatus(Status::plain(Status::Case::stopped));
  EXPECT_EQ(text.count(), 5);  // every call announces the text, changed or not

  session.setStatus(Status::plain(Status::Case::stoppedFromSharingMenu));
  EXPECT_TRUE(session.stoppedFromSharingMenu());
  session.setReceiverIP(session.receiverIP());
  EXPECT_TRUE(session.stoppedFromSharingMenu());  // same address: kept
  session.setReceiverIP("10.1.1.1");
  EXPECT_FALSE(session.stoppedFromSharingMenu());
  EXPECT_EQ(session.statusState().kind(), Status::Case::stoppedFromSharingMenu);
}

TEST_F(SessionObjectTest, ALanguageChangeReplacesPlaceholdersButNotLiveTexts) {
  KXDisplaySenderSession& session = makeSession(Language::english);
  session.setStatus(Status::plain(Status::Case::stopped));
  session.setLanguage(Language::german);
  EXPECT_EQ(session.statusText(), Status::plain(Status::Case::stopped).text(Language::german));
  EXPECT_EQ(session.captureDisplayText(), "Aufnahme: nicht aktiv");
  EXPECT_EQ(session.displayStateText(), "Displaystatus: unbekannt");
  EXPECT_EQ(session.receiverPanelText(), "Warte auf das Displayprofil des Empfängers …");

  // Japanese and Korean placeholders are not recognised: they stay until a writer replaces them.
  KXDisplaySenderSession& japanese = makeSession(Language::japanese);
  japanese.setLanguage(Language::english);
  EXPECT_EQ(japanese.captureDisplayText(), "キャプチャ: 停止中");
  EXPECT_EQ(japanese.receiverPanelText(), "Waiting for the receiver’s display profile…");
}

TEST_F(SessionObjectTest, TheStreamSummaryFollowsThePresetWithItsDefaultCodec) {
  KXDisplaySenderSession& session = makeSession();
  EXPECT_TRUE(session.displaySettingsAreDefaults());
  session.setCapturePreset(KXDisplayCapturePreset::crisp2160p60);
  EXPECT_FALSE(session.displaySettingsAreDefaults());
  EXPECT_EQ(session.streamResolutionText(),
            "Extended Desktop · " +
                std::string(KXDisplayCapturePreset(KXDisplayCapturePreset::crisp2160p60).description()) + " · " +
                KXDisplayCapturePreset(KXDisplayCapturePreset::crisp2160p60).title(Language::english) + " · HEVC");
  session.setCapturePreset(KXDisplayCapturePreset::standard1440p);
  session.setCaptureSource(KXDisplayCaptureSource::desktopMirror);
  session.refreshLocalizedText();
  EXPECT_EQ(session.streamResolutionText(), "Desktop Mirror · 2560 × 1440 · Standard · H.264");
}

TEST_F(SessionObjectTest, TheStreamModeKeepsCrispTextInStep) {
  KXDisplaySenderSession& session = makeSession();
  session.setThunderboltStreamMode(KZThunderboltStreamMode::crispText444);
  EXPECT_TRUE(session.crispTextMode());
  session.setThunderboltStreamMode(KZThunderboltStreamMode::rawNV12Direct);
  EXPECT_FALSE(session.crispTextMode());
}

TEST_F(SessionObjectTest, TheSubtitleHasTheAddressLineAndThePanelLine) {
  KXDisplaySenderSession& session = makeSession();
  session.setReceiverIP("  10.0.0.9 ");
  EXPECT_EQ(session.receiverSubtitle(), "Receiver IP 10.0.0.9\nWaiting for the receiver’s display profile…");
  session.setReceiverIP("");
  EXPECT_EQ(session.receiverSubtitle(), "Waiting for the receiver’s display profile…");
}

TEST_F(SessionObjectTest, ConnectWithoutAddressesDoesNothing) {
  KXDisplaySenderSession& session = makeSession();
  session.setReceiverIP("127.0.0.1");
  session.connect(true);
  EXPECT_EQ(session.statusState().kind(), Status::Case::ready);
  EXPECT_FALSE(session.isDialing());
}

TEST_F(SessionObjectTest, AStopWithoutConnectionCompletesAtOnceAndDisarms) {
  KXDisplaySenderSession& session = makeSession();
  bool completed = false;
  session.stop(true, KXDisplaySenderSession::kReasonUserStop, [&] {
    completed = true;
    EXPECT_NE(session.statusState().kind(), Status::Case::stopped);  // before the final status
  });
  EXPECT_TRUE(completed);
  EXPECT_EQ(session.statusState().kind(), Status::Case::stopped);
  EXPECT_EQ(audio().bridgeStops, 1);
  EXPECT_EQ(camera().stops, 1);
  EXPECT_TRUE(camera().postedDisconnect);
  EXPECT_FALSE(session.guiAutoReconnectDesired());
  EXPECT_FALSE(session.lastTeardownEndedEstablishedSession());
  scheduler_.runDue();
  EXPECT_EQ(display().destroys, 1);
}

}  // namespace
