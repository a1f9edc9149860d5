#include "sender/texts/status_state.h"

#include <gtest/gtest.h>

#include "sender/texts/localization_store.h"

using L = KXDisplaySenderLanguage;
using S = KXDisplaySenderStatusState;
using C = S::Case;

namespace {
std::string lookup(const std::string& key, L language, const KXLocalizationStore::Values& values = {}) {
  return KXLocalizationStore::shared().string(key, language, values);
}
}  // namespace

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

TEST(StatusState, DetailsFillTheirPlaceholders) {
  EXPECT_EQ(S::connecting("192.168.1.5").text(L::english),
            lookup("sender.status.connecting", L::english, {{"ip", "192.168.1.5"}}));
  EXPECT_EQ(S::connecting("").text(L::german), lookup("sender.status.connecting", L::german, {{"ip", ""}}));
  EXPECT_NE(S::connectionFailed("timed out").text(L::french).find("timed out"), std::string::npos);
  EXPECT_EQ(S::screenSharingFallback("1920 × 1080", "H.264").text(L::italian),
            lookup("sender.status.screen_sharing_fallback", L::italian,
                   {{"resolution", "1920 × 1080"}, {"codec", "H.264"}}));
}

TEST(StatusState, StartingCaptureLowerCasesTheSourceExceptInGerman) {
  const auto french = lookup("sender.source.extended_desktop", L::french);
  const auto german = lookup("sender.source.extended_desktop", L::german);
  ASSERT_NE(french, "[[sender.source.extended_desktop]]");
  const auto frenchLine = S::startingCapture("5120 × 2880", KXDisplayCaptureSource::extendedDesktop).text(L::french);
  EXPECT_EQ(frenchLine, lookup("sender.status.starting_capture", L::french,
                               {{"resolution", "5120 × 2880"}, {"source", "bureau étendu"}}));
  const auto germanLine = S::startingCapture("5120 × 2880", KXDisplayCaptureSource::extendedDesktop).text(L::german);
  EXPECT_NE(germanLine.find(german), std::string::npos);
}

TEST(StatusState, CaptureActiveInsertsTheSourceUnchanged) {
  const auto mirror = lookup("sender.source.desktop_mirror", L::french);
  const auto line = S::captureActive("3840 × 2160", "HEVC", KXDisplayCaptureSource::desktopMirror).text(L::french);
  EXPECT_NE(line.find(mirror), std::string::npos);
  EXPECT_NE(line.find("HEVC"), std::string::npos);
}

TEST(StatusState, PlainStatesAlwaysGiveTheSameLine) {
  for (auto language : L::allCases()) {
    EXPECT_EQ(S::plain(C::ready).text(language), lookup("sender.status.ready", language));
    EXPECT_EQ(S::plain(C::testingCable).text(language), lookup("sender.status.testing_cable", language));
  }
}
