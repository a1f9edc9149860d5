#pragma once
// The sender's fixed, reusable texts: summaries, titles, counts, codec hints and a few settings labels.

#include <cstdint>
#include <string>
#include <string_view>

#include "display_sender_language.h"
#include "sender/model/display_profile.h"
#include "sender/model/capture_types.h"  // the enums only; texts do not link the pipeline

class KXDisplaySenderL10n {
 public:
  // Any display-profile record with receiverName, panelWidth, panelHeight, modeWidth and modeHeight.
  template <typename Profile>
  static std::string receiverSummary(const Profile& profile, KXDisplaySenderLanguage language) {
    return receiverSummary(profile.receiverName, profile.panelWidth, profile.panelHeight, profile.modeWidth,
                           profile.modeHeight, language);
  }
  static std::string receiverSummary(const std::string& name, long long panelWidth, long long panelHeight,
                                     long long modeWidth, long long modeHeight, KXDisplaySenderLanguage language);
  static std::string virtualDisplaySummary(const std::string& name, std::uint32_t id,
                                           KXDisplaySenderLanguage language);
  static std::string sessionTitle(KXDisplaySenderLanguage language, int index);
  static std::string multiSessionSummaryStreaming(KXDisplaySenderLanguage language, int active, int total);
  static std::string multiSessionSummaryConnected(KXDisplaySenderLanguage language, int active, int total);
  static std::string captureDisplaySCDisplay(KXDisplaySenderLanguage language, std::uint32_t id);
  static std::string captureDisplayCGDisplayStream(KXDisplaySenderLanguage language, std::uint32_t id);
  static std::string codecPreferenceHint(KXDisplayCodecPreference preference, KXDisplaySenderLanguage language);
  static std::string displayProfileTitle(KXDisplayProfile profile, KXDisplaySenderLanguage language);

  // Any add-on record with manifest.id, manifest.summary and an origin whose imported case is `user`.
  template <typename Record>
  static std::string addonSummary(const Record& record, KXDisplaySenderLanguage language) {
    return addonSummary(record.manifest.id, record.manifest.summary, record.origin == decltype(record.origin)::user,
                        language);
  }
  static std::string addonSummary(const std::string& id, const std::string& summary, bool userOrigin,
                                  KXDisplaySenderLanguage language);

  static std::string transportKind(KXDisplaySenderLanguage language);
  static std::string localInterfaceIP(KXDisplaySenderLanguage language);
  static std::string availableLocalInterfaces(KXDisplaySenderLanguage language);
  static std::string showSettings(KXDisplaySenderLanguage language);
  static std::string hideSettings(KXDisplaySenderLanguage language);
  static std::string settingsHint(KXDisplaySenderLanguage language);
  static std::string verboseDisplayLogging(KXDisplaySenderLanguage language);
};
