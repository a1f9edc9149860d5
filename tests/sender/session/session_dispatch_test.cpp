// What the session does with each packet the receiver seals: the display profile, input events, the
// clipboard, the receiver view, display tweaks, microphone and camera data, and a teardown.
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <algorithm>

#include "platform/log/log.h"
#include "sender/connection/clipboard_text.h"
#include "sender/texts/display_sender_l10n.h"
#include "tests/sender/link/support/session_fixture.h"

namespace {

using namespace session_test;
using Status = KXDisplaySenderStatusState;

constexpr std::uint8_t kSessionHello = 0x10;
constexpr std::uint8_t kDisplayProfile = 0x11;
constexpr std::uint8_t kVideoFrame = 0x21;
constexpr std::uint8_t kMicPCM = 0x25;
constexpr std::uint8_t kCameraParameterSets = 0x26;
constexpr std::uint8_t kCameraFrame = 0x27;
constexpr std::uint8_t kTeardown = 0x31;
constexpr std::uint8_t kInputEvent = 0x33;
constexpr std::uint8_t kInputControlMode = 0x34;
constexpr std::uint8_t kBrightness = 0x35;
constexpr std::uint8_t kClipboard = 0x36;
constexpr std::uint8_t kVolume = 0x37;
constexpr std::uint8_t kDisplayTweaks = 0x38;
constexpr std::uint8_t kCameraControl = 0x3B;
constexpr std::uint8_t kReceiverView = 0x3D;

const std::string kProfile =
    "{\"receiverName\":\"Studio\",\"panelWidth\":5120,\"panelHeight\":2880,\"modeWidth\":2560,\"modeHeight\":1440,"
    "\"refreshRate\":60,\"hiDPI\":true,\"captureWidth\":5120,\"captureHeight\":2880,\"supportsHEVCDecode\":true,"
    "\"supportsCameraRelay\":true,\"supportsOwnDesktop\":true,\"supportsNightShift\":true}";

class SessionDispatchTest : public SessionFixture {
 protected:
  void SetUp() override {
    makeLinkedSession(receiver_);
    connectAndEstablish(receiver_);
  }

  // Seals `payload` as `type`, then waits until the session has taken it in.
  void deliver(std::uint8_t type, const std::string& payload) {
    QSignalSpy taken(session_.get(), &KXDisplaySenderSession::packetReceived);
    receiver_.sendSealed(type, ascii(payload));
    ASSERT_TRUE(waitUntil([&] { return taken.count() > 0; }));
  }

  std::string lastPayload() {
    const Bytes payload = receiver_.received().back().payload;
    return std::string(payload.begin(), payload.end());
  }

  std::string lastClipboardText() { return QGuiApplication::clipboard()->text().toStdString(); }

  LoopbackReceiver receiver_;
};

TEST_F(SessionDispatchTest, TheFirstProfilePublishesTheReceiverAndResendsTheOpeningPackets) {
  KXDisplaySenderSession& session = *session_;
  deliver(kDisplayProfile, kProfile);
  EXPECT_TRUE(waitUntil([&] { return receiver_.received().size() == 8; }));
  EXPECT_EQ(types(receiver_.received()),
            (std::vector<std::uint8_t>{kSessionHello, kInputControlMode, kBrightness, kVolume, kSessionHello,
                                       kInputControlMode, kBrightness, kVolume}));
  EXPECT_EQ(session.receiverPanelText(),
            KXDisplaySenderL10n::receiverSummary("Studio", 5120, 2880, 2560, 1440, KXDisplaySenderLanguage::english));
  EXPECT_EQ(session.receiverPanelPixels(), (KXStreamDimensions{5120, 2880}));
  EXPECT_TRUE(session.receiverSupportsCameraRelay());
  EXPECT_TRUE(session.receiverSupportsOwnDesktop());
  EXPECT_FALSE(session.receiverSupportsMicRelay());
  EXPECT_EQ(session.receiverSupportsHEVCDecodeHint(), true);
  EXPECT_EQ(session.receiverSupportsHEVCSoftwareDecodeHint(), std::nullopt);
  // The profile brings up the display and starts capture.
  EXPECT_TRUE(waitUntil([&] { return session.statusState().kind() == Status::Case::captureStartedWaitingFirstFrame; }));
  EXPECT_EQ(display().creations, 1);

  // A second profile on the same link is not taken again.
  deliver(kDisplayProfile, kProfile);
  settle();
  EXPECT_EQ(receiver_.received().size(), 8u);

  // Camera demand asks the receiver for its camera while connected.
  ASSERT_TRUE(camera().demandCallback);
  camera().demandCallback(true);
  ASSERT_TRUE(waitUntil([&] { return receiver_.received().back().type == kCameraControl; }));
  EXPECT_EQ(lastPayload(), "{\"active\":true,\"width\":1280,\"height\":720,\"fps\":30}");

  // A new receiver address forgets what was known of the old receiver.
  session.setReceiverIP("127.0.0.2");
  EXPECT_EQ(session.receiverSupportsHEVCDecodeHint(), std::nullopt);

  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  EXPECT_TRUE(session.lastTeardownEndedEstablishedSession());
  EXPECT_FALSE(session.receiverSupportsCameraRelay());
  EXPECT_TRUE(session.receiverSupportsNightShift());  // kept until the next profile
  EXPECT_EQ(session.receiverPanelPixels(), std::nullopt);
  EXPECT_EQ(session.receiverPanelText(), "Waiting for the receiver’s display profile…");
}

TEST_F(SessionDispatchTest, AnOversizedOrTooDeepRecordIsDroppedWithOneLineAndTheLinkStays) {
  KXDisplaySenderSession& session = *session_;
  qv::log::clearRing();
  const std::string padded = kProfile.substr(0, kProfile.size() - 1) + ",\"pad\":\"" + std::string(65536, 'x') + "\"}";
  deliver(kDisplayProfile, padded);
  deliver(kReceiverView, "{\"view\":\"ownDesktop\",\"deep\":" + std::string(16, '[') + std::string(16, ']') + "}");
  const auto& recent = qv::log::recent();
  const auto lines = std::count_if(recent.begin(), recent.end(), [](const qv::log::Entry& entry) {
    return entry.message.starts_with("receive: dropped 0x");
  });
  EXPECT_EQ(lines, 2);
  EXPECT_FALSE(session.imacShowsOwnDesktop());
  EXPECT_EQ(session.receiverPanelPixels(), std::nullopt);

  deliver(kDisplayProfile, kProfile);
  EXPECT_TRUE(session.isConnected());
  EXPECT_EQ(session.receiverPanelPixels(), (KXStreamDimensions{5120, 2880}));
}

TEST_F(SessionDispatchTest, InputEventsAreTakenOnlyWhileTheReceiverDrives) {
  KXDisplaySenderSession& session = *session_;
  deliver(kInputEvent, "{\"kind\":\"move\",\"dx\":3}");
  EXPECT_EQ(session.receivedInputEventCount(), 0u);

  session.setInputControlRole(KXInputControlRole::receiverMaster);
  for (int i = 0; i < 21; ++i) deliver(kInputEvent, "{\"kind\":\"move\",\"dx\":3,\"dy\":-2}");
  EXPECT_EQ(session.receivedInputEventCount(), 21u);
  EXPECT_EQ(input().appliedEvents.size(), 21u);
  int receiptLines = 0;
  for (const std::string& line : input().debugLines) receiptLines += line.starts_with("sender received #");
  EXPECT_EQ(receiptLines, 20);
  EXPECT_NE(std::find(input().debugLines.begin(), input().debugLines.end(),
                      "sender received #1 kind=move dx=3 dy=-2 sx=0 sy=0"),
            input().debugLines.end());
}

TEST_F(SessionDispatchTest, TypedKeyCodesNeverReachTheDebugLine) {
  session_->setInputControlRole(KXInputControlRole::receiverMaster);
  deliver(kInputEvent, "{\"kind\":\"keyDown\",\"keyCode\":38}");
  ASSERT_EQ(input().appliedEvents.size(), 1u);
  ASSERT_FALSE(input().debugLines.empty());
  EXPECT_EQ(input().debugLines.back(), "sender received #1 kind=keyDown dx=0 dy=0 sx=0 sy=0");
}

TEST_F(SessionDispatchTest, SpecialInputKindsSwitchTargetsAndSpaces) {
  KXDisplaySenderSession& session = *session_;
  session.setInputControlRole(KXInputControlRole::receiverMaster);
  std::vector<int> switches;
  int deactivations = 0;
  session.setOnRemoteSwitchRequest([&](int direction) { switches.push_back(direction); });
  session.setOnRemoteDeactivateInputRequest([&] { ++deactivations; });

  deliver(kInputEvent, "{\"kind\":\"switchPrevTarget\"}");
  deliver(kInputEvent, "{\"kind\":\"switchNextTarget\"}");
  deliver(kInputEvent, "{\"kind\":\"deactivateInputControl\"}");
  deliver(kInputEvent, "{\"kind\":\"switchPrevSpace\"}");
  EXPECT_EQ(switches, (std::vector<int>{-1, 1}));
  EXPECT_EQ(deactivations, 1);
  EXPECT_EQ(input().modifierReleases, 4);
  EXPECT_TRUE(input().appliedEvents.empty());
  EXPECT_EQ(input().stateLogContexts, std::vector<std::string>{"spaceSwitch"});
  EXPECT_EQ(input().postedKeyEvents, (std::vector<KXLocalKeyEvent>{
                                         {59, true, true}, {123, true, true}, {123, false, true}, {59, false, false}}));
}

TEST_F(SessionDispatchTest, ClipboardTextIsCappedAtACharacterBoundary) {
  deliver(kClipboard, "{\"text\":\"hello \\/ world\"}");
  EXPECT_EQ(lastClipboardText(), "hello / world");

  std::string text(kMaxClipboardCharacters - 1, 'a');
  text += "😀b";  // the emoji is character 4095: kept whole; "b" is cut
  deliver(kClipboard, "{\"text\":\"" + text + "\"}");
  const QString clipboard = QGuiApplication::clipboard()->text();
  EXPECT_EQ(clipboard.toUcs4().size(), static_cast<qsizetype>(kMaxClipboardCharacters));
  EXPECT_TRUE(clipboard.endsWith(QString::fromUtf8("😀")));

  deliver(kClipboard, "{\"text\":3}");  // not a clipboard record: ignored
  EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QString::fromUtf8("😀")));
}

TEST_F(SessionDispatchTest, TheReceiverViewIsFollowed) {
  KXDisplaySenderSession& session = *session_;
  deliver(kReceiverView, "{\"view\":\"ownDesktop\",\"reason\":\"hotkey\"}");
  EXPECT_TRUE(session.imacShowsOwnDesktop());
  EXPECT_EQ(session.imacOwnDesktopPromptReason(), "hotkey");
  EXPECT_EQ(input().modifierReleases, 1);
  deliver(kReceiverView, "{\"view\":\"sender\"}");
  deliver(kReceiverView, "{\"view\":\"sender\"}");
  EXPECT_FALSE(session.imacShowsOwnDesktop());
  EXPECT_EQ(session.imacOwnDesktopPromptReason(), std::nullopt);
  EXPECT_EQ(input().modifierReleases, 1);
}

TEST_F(SessionDispatchTest, TheBrightnessKeysActOnTheVirtualDisplayOfAConnectedSession) {
  KXDisplaySenderSession& session = *session_;
  EXPECT_EQ(session.brightnessKeyDisplayID(), std::nullopt);  // no virtual display yet
  display().displayID = 7;
  display().displayName = "Studio";
  EXPECT_EQ(session.brightnessKeyDisplayID(), 7u);
  session.refreshLocalizedText();
  EXPECT_EQ(session.virtualDisplayText(), "Virtual display: Studio (ID 7)");
  display().mirrors = true;
  EXPECT_EQ(session.brightnessKeyDisplayID(), std::nullopt);
  display().mirrors = false;
  deliver(kReceiverView, "{\"view\":\"ownDesktop\"}");
  EXPECT_EQ(session.brightnessKeyDisplayID(), std::nullopt);
  session.stop(true, KXDisplaySenderSession::kReasonUserStop);
  EXPECT_EQ(session.brightnessKeyDisplayID(), std::nullopt);
}

TEST_F(SessionDispatchTest, ReportedDisplayTweaksAreAdoptedWithoutAnEcho) {
  KXDisplaySenderSession& session = *session_;
  deliver(kDisplayTweaks, "{\"nightShift\":true,\"trueTone\":false}");
  EXPECT_TRUE(session.nightShiftEnabled());
  EXPECT_FALSE(session.trueToneEnabled());
  settle();
  EXPECT_EQ(receiver_.received().size(), 4u);  // nothing sent back

  session.setTrueToneEnabled(true);  // the user's own change is sent, with both switches
  ASSERT_TRUE(waitUntil([&] { return receiver_.received().size() == 5; }));
  EXPECT_EQ(receiver_.received().back().type, kDisplayTweaks);
  EXPECT_EQ(lastPayload(), "{\"nightShift\":true,\"trueTone\":true}");
}

TEST_F(SessionDispatchTest, MicrophoneAndCameraDataGoToTheirRelaysAndVideoIsIgnored) {
  deliver(kMicPCM, "pcm!");
  deliver(kCameraParameterSets, "sps");
  deliver(kCameraFrame, "frame");
  deliver(kVideoFrame, "not for the sender");
  EXPECT_EQ(audio().micBlocks, (std::vector<std::vector<std::uint8_t>>{{'p', 'c', 'm', '!'}}));
  EXPECT_EQ(camera().paramSets.size(), 1u);
  EXPECT_EQ(camera().frames.size(), 1u);
  EXPECT_TRUE(session_->isConnected());
}

TEST_F(SessionDispatchTest, PacketsAfterATeardownInTheSameReadAreNotDispatched) {
  KXDisplaySenderSession& session = *session_;
  // Both envelopes in one write, so that they arrive in one read.
  receiver_.sendSealedTogether(
      {{kTeardown, ascii("{\"reason\":\"receiver_quit\"}")}, {kDisplayProfile, ascii(kProfile)}});
  ASSERT_TRUE(waitUntil([&] { return !session.isConnected(); }));
  EXPECT_EQ(session.statusState().kind(), Status::Case::receiverTerminatedSession);
  EXPECT_EQ(session.activeProfile(), std::nullopt);
  EXPECT_EQ(session.receiverPanelText(), "Waiting for the receiver’s display profile…");
}

}  // namespace
