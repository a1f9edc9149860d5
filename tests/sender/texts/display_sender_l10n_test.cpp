#include "sender/texts/display_sender_l10n.h"

#include <gtest/gtest.h>

#include "sender/texts/kz_ui_text.h"
#include "sender/texts/localization_store.h"

using L = KXDisplaySenderLanguage;

namespace {
std::string lookup(const std::string& key, L language, const KXLocalizationStore::Values& values = {}) {
  return KXLocalizationStore::shared().string(key, language, values);
}

struct Profile {
  std::string receiverName;
  long long panelWidth, panelHeight, modeWidth, modeHeight;
};

enum class Origin { bundled, user };
struct Manifest {
  std::string id, summary;
};
struct Record {
  Manifest manifest;
  Origin origin;
};
}  // namespace

TEST(SenderTexts, StoreTextsPassTheirValues) {
  EXPECT_EQ(KXDisplaySenderL10n::sessionTitle(L::english, 3), lookup("sender.session_title", L::english, {{"index", "3"}}));
  EXPECT_NE(KXDisplaySenderL10n::sessionTitle(L::english, 3).find('3'), std::string::npos);
  EXPECT_NE(KXDisplaySenderL10n::virtualDisplaySummary("QV", 4294967295u, L::english).find("4294967295"),
            std::string::npos);
  EXPECT_EQ(KXDisplaySenderL10n::receiverSummary(Profile{"iMac", 5120, 2880, 2560, 1440}, L::german),
            lookup("sender.receiver_summary", L::german,
                   {{"name", "iMac"}, {"panelWidth", "5120"}, {"panelHeight", "2880"}, {"modeWidth", "2560"},
                    {"modeHeight", "1440"}}));
  EXPECT_EQ(KXDisplaySenderL10n::multiSessionSummaryConnected(L::korean, 1, 2),
            lookup("sender.multi_session_summary_connected", L::korean, {{"active", "1"}, {"total", "2"}}));
  EXPECT_EQ(KXDisplaySenderL10n::codecPreferenceHint(KXDisplayCodecPreference::h264, L::english),
            lookup("sender.codec.hint.h264", L::english));
  EXPECT_EQ(KXDisplaySenderL10n::displayProfileTitle(KXDisplayProfile::lowLatency, L::italian),
            lookup("sender.display_profiles.low_latency", L::italian));
}

TEST(SenderTexts, AddonSummaryByOrigin) {
  const Record bundledAudio{{"quorvastine.audio-relay", "manifest text"}, Origin::bundled};
  const Record userAudio{{"quorvastine.audio-relay", "my own text"}, Origin::user};
  const Record bundledOther{{"quorvastine.other", "other text"}, Origin::bundled};
  EXPECT_EQ(KXDisplaySenderL10n::addonSummary(bundledAudio, L::french),
            lookup("sender.addon.audio_relay_summary", L::french));
  EXPECT_EQ(KXDisplaySenderL10n::addonSummary(userAudio, L::french), "my own text");
  EXPECT_EQ(KXDisplaySenderL10n::addonSummary(bundledOther, L::french), "other text");
}

TEST(SenderTexts, InlineTextsByLanguage) {
  EXPECT_EQ(KXDisplaySenderL10n::transportKind(L::english), "Transport");
  EXPECT_EQ(KXDisplaySenderL10n::transportKind(L::german), "Transport");
  EXPECT_EQ(KXDisplaySenderL10n::transportKind(L::french), "Transport");
  EXPECT_EQ(KXDisplaySenderL10n::transportKind(L::italian), "Trasporto");
  EXPECT_EQ(KXDisplaySenderL10n::transportKind(L::chinese), "传输");
  EXPECT_EQ(KXDisplaySenderL10n::localInterfaceIP(L::french), "IP de l’interface locale");
  // Japanese and Korean come from the built-in tables, keyed by the English text.
  for (auto language : {L(L::japanese), L(L::korean)}) {
    EXPECT_EQ(KXDisplaySenderL10n::showSettings(language), KZUIText::translate("Show settings", language));
    EXPECT_NE(KXDisplaySenderL10n::showSettings(language), "Show settings");
    EXPECT_NE(KXDisplaySenderL10n::verboseDisplayLogging(language),
              "Log virtual display events to Console (verbose)");
  }
}
