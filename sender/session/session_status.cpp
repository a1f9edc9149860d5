#include <array>

#include "sender/session/display_sender_session.h"
#include "sender/texts/display_sender_l10n.h"
#include "sender/texts/localization_store.h"
#include "sender/texts/plain_text.h"

namespace {

constexpr const char* kCaptureDisplayPlaceholderKey = "sender.capture_display.na";
constexpr const char* kDisplayStatePlaceholderKey = "sender.display_state.na";

// The languages whose placeholder text counts as "no live value" when the language changes.
constexpr std::array<KXDisplaySenderLanguage, 5> kPlaceholderLanguages = {
    KXDisplaySenderLanguage::italian, KXDisplaySenderLanguage::english, KXDisplaySenderLanguage::german,
    KXDisplaySenderLanguage::french, KXDisplaySenderLanguage::chinese};

bool isPlaceholder(const std::string& text, const char* key) {
  if (text.empty()) return true;
  for (KXDisplaySenderLanguage language : kPlaceholderLanguages) {
    if (text == KXLocalizationStore::shared().string(key, language)) return true;
  }
  return false;
}

}  // namespace

std::string KXDisplaySenderSession::storeText(const char* key) const {
  return KXLocalizationStore::shared().string(key, link_.language);
}

void KXDisplaySenderSession::setStatus(const KXDisplaySenderStatusState& state) {
  link_.statusState = state;
  publish(link_.statusText, state.text(link_.language), &KXDisplaySenderSession::statusTextChanged);
  const bool fromSharingMenu = state.kind() == Status::Case::stoppedFromSharingMenu;
  if (fromSharingMenu != link_.stoppedFromSharingMenu) {
    publish(link_.stoppedFromSharingMenu, fromSharingMenu, &KXDisplaySenderSession::stoppedFromSharingMenuChanged);
  }
  const bool dialing = state.kind() == Status::Case::connecting;
  if (dialing != link_.isDialing) publish(link_.isDialing, dialing, &KXDisplaySenderSession::isDialingChanged);
}

void KXDisplaySenderSession::refreshLocalizedText() {
  publish(link_.statusText, link_.statusState.text(link_.language), &KXDisplaySenderSession::statusTextChanged);

  const KXDisplayCapturePreset preset = capture_.capturePreset;
  const auto& profile = capture_.activeProfile;
  const KXStreamDimensions dimensions =
      preset.resolvedStreamDimensions(profile ? static_cast<int>(profile->panelWidth) : 0,
                                      profile ? static_cast<int>(profile->panelHeight) : 0, capture_.captureSource);
  publish(capture_.streamResolutionText,
          streamSummary(preset.description(dimensions),
                        capture_.activeCodecName ? *capture_.activeCodecName : runningCodecLabel()),
          &KXDisplaySenderSession::streamResolutionTextChanged);

  publish(link_.receiverPanelText,
          profile ? KXDisplaySenderL10n::receiverSummary(*profile, link_.language)
                  : storeText("sender.waiting_receiver_profile"),
          &KXDisplaySenderSession::receiverPanelTextChanged);

  display_->refreshLocalizedText();

  if (isPlaceholder(capture_.captureDisplayText, kCaptureDisplayPlaceholderKey)) {
    publish(capture_.captureDisplayText, storeText(kCaptureDisplayPlaceholderKey),
            &KXDisplaySenderSession::captureDisplayTextChanged);
  }
  if (isPlaceholder(display_->displayStateText(), kDisplayStatePlaceholderKey)) display_->showNoDisplayState();
}

std::string KXDisplaySenderSession::streamSummary(const std::string& description, const std::string& codec) const {
  const char* sourceKey = capture_.captureSource == KXDisplayCaptureSource::extendedDesktop
                              ? "sender.source.extended_desktop"
                              : "sender.source.desktop_mirror";
  return KXLocalizationStore::shared().string("sender.stream_summary", link_.language,
                                              {{"source", storeText(sourceKey)},
                                               {"description", description},
                                               {"preset", capture_.capturePreset.title(link_.language)},
                                               {"codec", codec}});
}

std::string KXDisplaySenderSession::defaultCodecLabel(KXDisplayCapturePreset preset) {
  return preset <= KXDisplayCapturePreset::smooth1800p60 ? "H.264" : "HEVC";
}

std::string KXDisplaySenderSession::receiverSubtitle() const {
  std::string subtitle;
  const std::string_view address = kxTrimmedText(link_.receiverIP);
  if (!address.empty()) subtitle = storeText("sender.label.receiver_ip") + " " + std::string(address);
  if (!link_.receiverPanelText.empty()) {
    if (!subtitle.empty()) subtitle += "\n";
    subtitle += link_.receiverPanelText;
  }
  return subtitle;
}
