#include <array>

#include "sender/session/display_sender_session.h"
#include "sender/texts/display_sender_l10n.h"
#include "sender/texts/localization_store.h"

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

void KXDisplaySenderSession::refreshLocalizedText() {
  link_->refreshStatusText();

  const KXDisplayCapturePreset preset = capture_.capturePreset;
  const auto& profile = capture_.activeProfile;
  const KXStreamDimensions dimensions =
      preset.resolvedStreamDimensions(profile ? static_cast<int>(profile->panelWidth) : 0,
                                      profile ? static_cast<int>(profile->panelHeight) : 0, capture_.captureSource);
  publish(capture_.streamResolutionText,
          streamSummary(preset.description(dimensions),
                        capture_.activeCodecName ? *capture_.activeCodecName : runningCodecLabel()),
          &KXDisplaySenderSession::streamResolutionTextChanged);

  link_->refreshReceiverPanelText(profile);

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
  return KXLocalizationStore::shared().string("sender.stream_summary", language(),
                                              {{"source", storeText(sourceKey)},
                                               {"description", description},
                                               {"preset", capture_.capturePreset.title(language())},
                                               {"codec", codec}});
}

std::string KXDisplaySenderSession::defaultCodecLabel(KXDisplayCapturePreset preset) {
  return preset <= KXDisplayCapturePreset::smooth1800p60 ? "H.264" : "HEVC";
}
