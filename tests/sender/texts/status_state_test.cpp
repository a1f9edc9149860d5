#include "sender/texts/status_state.h"

#include <gtest/gtest.h>

using L = KXDisplaySenderLanguage;
using S = KXDisplaySenderStatusState;
using C = S::Case;

TEST(StatusState, EveryCaseHasItsKeyAndAText) {
  const auto src = KXDisplayCaptureSource::extendedDesktop;
  const std::vector<std::pair<S, std::string>> cases = {
      {S::connecting("10.0.0.2"), "sender.status.connecting"},
      {S::connectionFailed("e"), "sender.status.connection_failed"},
      {S::connectionClosed("e"), "sender.status.connection_closed"},
      {S::startingCapture("r", src), "sender.status.starting_capture"},
      {S::captureActive("r", "HEVC", src), "sender.status.capture_active"},
      {S::screenSharingFallback("r", "H.264"), "sender.status.screen_sharing_fallback"},
      {S::captureError("e"), "sender.status.capture_error"},
      {S::captureDesktopError("e"), "sender.status.capture_desktop_error"},
      {S::noShareableDisplay("d"), "sender.status.no_shareable_display"},
      {S::plain(C::ready), "sender.status.ready"},
      {S::plain(C::waitingDisplayProfile), "sender.status.waiting_display_profile"},
      {S::plain(C::stopped), "sender.status.stopped"},
      {S::plain(C::stoppedFromSharingMenu), "sender.status.stopped_from_sharing_menu"},
      {S::plain(C::receiverClosedDuringCapture), "sender.status.receiver_closed_during_capture"},
      {S::plain(C::receiverClosedConnection), "sender.status.receiver_closed_connection"},
      {S::plain(C::receiverTerminatedSession), "sender.status.receiver_terminated_session"},
      {S::plain(C::creatingVirtualDisplay), "sender.status.creating_virtual_display"},
      {S::plain(C::virtualDisplayCreationFailed), "sender.status.virtual_display_creation_failed"},
      {S::plain(C::captureStartedWaitingFirstFrame), "sender.status.capture_started_waiting_first_frame"},
      {S::plain(C::hevcNoFrames), "sender.status.hevc_no_frames"},
      {S::plain(C::noFirstFrame), "sender.status.no_first_frame"},
      {S::plain(C::testingCable), "sender.status.testing_cable"},
  };
  ASSERT_EQ(cases.size(), 22u);
  for (const auto& [state, key] : cases) {
    EXPECT_EQ(state.key(), key);
    for (auto language : L::allCases()) {
      const std::string text = state.text(language);
      EXPECT_EQ(text.find("[["), std::string::npos) << key << " in " << language.code();
      EXPECT_EQ(text.find("%{"), std::string::npos) << key << " in " << language.code() << ": " << text;
    }
  }
}

// The expected lines are written out, so that a wrong key or a lost detail shows.
TEST(StatusState, DetailsFillTheirPlaceholders) {
  EXPECT_EQ(S::connecting("192.168.1.5").text(L::english), "Connecting to 192.168.1.5…");
  EXPECT_EQ(S::connecting("").text(L::german), "Verbindung mit  wird hergestellt …");
  EXPECT_NE(S::connectionFailed("timed out").text(L::french).find("timed out"), std::string::npos);
  EXPECT_EQ(S::screenSharingFallback("1920 × 1080", "H.264").text(L::italian),
            "Streaming di uno schermo esistente 1920 × 1080 · H.264");
}

TEST(StatusState, StartingCaptureLowerCasesTheSourceExceptInGerman) {
  const auto source = KXDisplayCaptureSource::extendedDesktop;
  EXPECT_EQ(S::startingCapture("5120 × 2880", source).text(L::french),
            "Démarrage de la capture 5120 × 2880 (bureau étendu)…");
  EXPECT_EQ(S::startingCapture("5120 × 2880", source).text(L::english),
            "Starting 5120 × 2880 capture (extended desktop)…");
  EXPECT_EQ(S::startingCapture("5120 × 2880", source).text(L::german),
            "Aufnahme 5120 × 2880 wird gestartet (Erweiterter Schreibtisch) …");
}

TEST(StatusState, CaptureActiveInsertsTheSourceUnchanged) {
  EXPECT_EQ(S::captureActive("3840 × 2160", "HEVC", KXDisplayCaptureSource::desktopMirror).text(L::french),
            "Diffusion 3840 × 2160 · HEVC · Recopie du bureau");
}

TEST(StatusState, PlainStatesAlwaysGiveTheSameLine) {
  const std::pair<L, std::pair<const char*, const char*>> lines[] = {
      {L::english, {"Ready", "Testing the cable…"}},   {L::german, {"Bereit", "Kabel wird getestet …"}},
      {L::italian, {"Pronto", "Test del cavo in corso…"}}, {L::french, {"Prêt", "Test du câble…"}},
      {L::chinese, {"就绪", "正在测试线缆…"}},
  };
  for (const auto& [language, texts] : lines) {
    EXPECT_EQ(S::plain(C::ready).text(language), texts.first) << language.code();
    EXPECT_EQ(S::plain(C::testingCable).text(language), texts.second) << language.code();
  }
}
