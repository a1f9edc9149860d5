#include "status_state.h"

#include <array>
#include <cassert>

#include <QString>

#include "localization_store.h"

namespace {
using Case = KXDisplaySenderStatusState::Case;

constexpr std::array<std::string_view, 22> kKeySuffixes = {
    "connecting",
    "connection_failed",
    "connection_closed",
    "starting_capture",
    "capture_active",
    "screen_sharing_fallback",
    "capture_error",
    "capture_desktop_error",
    "no_shareable_display",
    "ready",
    "waiting_display_profile",
    "stopped",
    "stopped_from_sharing_menu",
    "receiver_closed_during_capture",
    "receiver_closed_connection",
    "receiver_terminated_session",
    "creating_virtual_display",
    "virtual_display_creation_failed",
    "capture_started_waiting_first_frame",
    "hevc_no_frames",
    "no_first_frame",
    "testing_cable",
};

std::string sourceText(KXDisplayCaptureSource source, KXDisplaySenderLanguage language) {
  const char* key = source == KXDisplayCaptureSource::desktopMirror ? "sender.source.desktop_mirror"
                                                                     : "sender.source.extended_desktop";
  return KXLocalizationStore::shared().string(key, language);
}

// Unicode lower-casing that does not depend on the process locale ("Écran" -> "écran").
std::string lowercased(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}
}  // namespace

KXDisplaySenderStatusState KXDisplaySenderStatusState::connecting(std::string address) {
  KXDisplaySenderStatusState s(Case::connecting);
  s.first_ = std::move(address);
  return s;
}
KXDisplaySenderStatusState KXDisplaySenderStatusState::connectionFailed(std::string error) {
  KXDisplaySenderStatusState s(Case::connectionFailed);
  s.first_ = std::move(error);
  return s;
}
KXDisplaySenderStatusState KXDisplaySenderStatusState::connectionClosed(std::string error) {
  KXDisplaySenderStatusState s(Case::connectionClosed);
  s.first_ = std::move(error);
  return s;
}
KXDisplaySenderStatusState KXDisplaySenderStatusState::startingCapture(std::string resolution,
                                                                       KXDisplayCaptureSource source) {
  KXDisplaySenderStatusState s(Case::startingCapture);
  s.first_ = std::move(resolution);
  s.source_ = source;
  return s;
}
KXDisplaySenderStatusState KXDisplaySenderStatusState::captureActive(std::string resolution, std::string codec,
                                                                     KXDisplayCaptureSource source) {
  KXDisplaySenderStatusState s(Case::captureActive);
  s.first_ = std::move(resolution);
  s.second_ = std::move(codec);
  s.source_ = source;
  return s;
}
KXDisplaySenderStatusState KXDisplaySenderStatusState::screenSharingFallback(std::string resolution,
                                                                             std::string codec) {
  KXDisplaySenderStatusState s(Case::screenSharingFallback);
  s.first_ = std::move(resolution);
  s.second_ = std::move(codec);
  return s;
}
KXDisplaySenderStatusState KXDisplaySenderStatusState::captureError(std::string error) {
  KXDisplaySenderStatusState s(Case::captureError);
  s.first_ = std::move(error);
  return s;
}
KXDisplaySenderStatusState KXDisplaySenderStatusState::captureDesktopError(std::string error) {
  KXDisplaySenderStatusState s(Case::captureDesktopError);
  s.first_ = std::move(error);
  return s;
}
KXDisplaySenderStatusState KXDisplaySenderStatusState::noShareableDisplay(std::string details) {
  KXDisplaySenderStatusState s(Case::noShareableDisplay);
  s.first_ = std::move(details);
  return s;
}
KXDisplaySenderStatusState KXDisplaySenderStatusState::plain(Case c) {
  assert(c >= Case::ready && "cases with details have their own factory");
  return KXDisplaySenderStatusState(c);
}

std::string KXDisplaySenderStatusState::key() const {
  return "sender.status." + std::string(kKeySuffixes[static_cast<std::size_t>(case_)]);
}

std::string KXDisplaySenderStatusState::text(KXDisplaySenderLanguage language) const {
  KXLocalizationStore::Values values;
  switch (case_) {
    case Case::connecting:
      values = {{"ip", first_}};
      break;
    case Case::connectionFailed:
    case Case::connectionClosed:
    case Case::captureError:
    case Case::captureDesktopError:
      values = {{"error", first_}};
      break;
    case Case::startingCapture: {
      std::string source = sourceText(source_, language);
      // German nouns keep their capital.
      if (language != KXDisplaySenderLanguage::german) source = lowercased(source);
      values = {{"resolution", first_}, {"source", std::move(source)}};
      break;
    }
    case Case::captureActive:
      values = {{"resolution", first_}, {"codec", second_}, {"source", sourceText(source_, language)}};
      break;
    case Case::screenSharingFallback:
      values = {{"resolution", first_}, {"codec", second_}};
      break;
    case Case::noShareableDisplay:
      values = {{"details", first_}};
      break;
    default:
      break;
  }
  return KXLocalizationStore::shared().string(key(), language, values);
}
