#include "display_sender_l10n.h"

#include "kz_ui_text.h"
#include "localization_store.h"

namespace {

KXLocalizationStore& store() {
  static KXLocalizationStore& shared = KXLocalizationStore::shared();
  return shared;
}

std::string lookup(const char* key, KXDisplaySenderLanguage language, const KXLocalizationStore::Values& values = {}) {
  return store().string(key, language, values);
}

// A text written in code in five languages; Japanese and Korean come from the built-in tables.
struct InlineText {
  const char* italian;
  const char* english;
  const char* german;
  const char* french;
  const char* chinese;
};

std::string pick(const InlineText& text, KXDisplaySenderLanguage language) {
  switch (language) {
    case KXDisplaySenderLanguage::italian: return text.italian;
    case KXDisplaySenderLanguage::english: return text.english;
    case KXDisplaySenderLanguage::german: return text.german;
    case KXDisplaySenderLanguage::french: return text.french;
    case KXDisplaySenderLanguage::chinese: return text.chinese;
    case KXDisplaySenderLanguage::japanese:
    case KXDisplaySenderLanguage::korean: return KZUIText::translate(text.english, language);
  }
  return text.english;
}

}  // namespace

std::string KXDisplaySenderL10n::receiverSummary(const std::string& name, long long panelWidth, long long panelHeight,
                                                 long long modeWidth, long long modeHeight,
                                                 KXDisplaySenderLanguage language) {
  return lookup("sender.receiver_summary", language,
                {{"name", name},
                 {"panelWidth", std::to_string(panelWidth)},
                 {"panelHeight", std::to_string(panelHeight)},
                 {"modeWidth", std::to_string(modeWidth)},
                 {"modeHeight", std::to_string(modeHeight)}});
}

std::string KXDisplaySenderL10n::virtualDisplaySummary(const std::string& name, std::uint32_t id,
                                                       KXDisplaySenderLanguage language) {
  return lookup("sender.virtual_display_summary", language, {{"name", name}, {"id", std::to_string(id)}});
}

std::string KXDisplaySenderL10n::sessionTitle(KXDisplaySenderLanguage language, int index) {
  return lookup("sender.session_title", language, {{"index", std::to_string(index)}});
}

std::string KXDisplaySenderL10n::multiSessionSummaryStreaming(KXDisplaySenderLanguage language, int active,
                                                              int total) {
  return lookup("sender.multi_session_summary_streaming", language,
                {{"active", std::to_string(active)}, {"total", std::to_string(total)}});
}

std::string KXDisplaySenderL10n::multiSessionSummaryConnected(KXDisplaySenderLanguage language, int active,
                                                              int total) {
  return lookup("sender.multi_session_summary_connected", language,
                {{"active", std::to_string(active)}, {"total", std::to_string(total)}});
}

std::string KXDisplaySenderL10n::captureDisplaySCDisplay(KXDisplaySenderLanguage language, std::uint32_t id) {
  return lookup("sender.capture_display.scdisplay", language, {{"id", std::to_string(id)}});
}

std::string KXDisplaySenderL10n::captureDisplayCGDisplayStream(KXDisplaySenderLanguage language, std::uint32_t id) {
  return lookup("sender.capture_display.cgdisplaystream", language, {{"id", std::to_string(id)}});
}

std::string KXDisplaySenderL10n::codecPreferenceHint(KXDisplayCodecPreference preference,
                                                     KXDisplaySenderLanguage language) {
  return store().string("sender.codec.hint." + std::string(rawValue(preference)), language);
}

std::string KXDisplaySenderL10n::displayProfileTitle(KXDisplayProfile profile, KXDisplaySenderLanguage language) {
  switch (profile) {
    case KXDisplayProfile::work5K: return lookup("sender.display_profiles.work_5k", language);
    case KXDisplayProfile::lowLatency: return lookup("sender.display_profiles.low_latency", language);
    case KXDisplayProfile::presentation: return lookup("sender.display_profiles.presentation", language);
  }
  return {};
}

std::string KXDisplaySenderL10n::addonSummary(const std::string& id, const std::string& summary, bool userOrigin,
                                              KXDisplaySenderLanguage language) {
  // An imported add-on always speaks for itself, even under a built-in id.
  if (userOrigin) return summary;
  if (id == "quorvastine.audio-relay") return lookup("sender.addon.audio_relay_summary", language);
  if (id == "quorvastine.network-link") return lookup("sender.addon.network_link_summary", language);
  if (id == "quorvastine.input-dockstation") return lookup("sender.addon.input_dockstation_summary", language);
  return summary;
}

std::string KXDisplaySenderL10n::transportKind(KXDisplaySenderLanguage language) {
  return pick({"Trasporto", "Transport", "Transport", "Transport", "传输"}, language);
}

std::string KXDisplaySenderL10n::localInterfaceIP(KXDisplaySenderLanguage language) {
  return pick({"IP locale", "Local interface IP", "Lokale Interface-IP", "IP de l’interface locale", "本机接口 IP"},
              language);
}

std::string KXDisplaySenderL10n::availableLocalInterfaces(KXDisplaySenderLanguage language) {
  return pick({"Interfacce locali disponibili", "Available local interfaces", "Verfügbare lokale Schnittstellen",
               "Interfaces locales disponibles", "可用的本机接口"},
              language);
}

std::string KXDisplaySenderL10n::showSettings(KXDisplaySenderLanguage language) {
  return pick({"Mostra impostazioni", "Show settings", "Einstellungen anzeigen", "Afficher les réglages", "显示设置"},
              language);
}

std::string KXDisplaySenderL10n::hideSettings(KXDisplaySenderLanguage language) {
  return pick(
      {"Nascondi impostazioni", "Hide settings", "Einstellungen ausblenden", "Masquer les réglages", "隐藏设置"},
      language);
}

std::string KXDisplaySenderL10n::settingsHint(KXDisplaySenderLanguage language) {
  return pick({"Lascia visibili solo i controlli quotidiani e apri qui le preferenze quando devi riconfigurare.",
               "Keep daily controls visible and open this section only when you need to reconfigure the app.",
               "Lass die täglichen Steuerelemente sichtbar und öffne diesen Bereich nur, wenn du die App neu "
               "konfigurieren musst.",
               "Gardez les commandes quotidiennes visibles et ouvrez cette section seulement lorsque vous devez "
               "reconfigurer l’app.",
               "日常控制始终可见；需要重新配置时再打开这里。"},
              language);
}

std::string KXDisplaySenderL10n::verboseDisplayLogging(KXDisplaySenderLanguage language) {
  return pick({"Diagnostica dettagliata dello schermo in Console", "Log virtual display events to Console (verbose)",
               "Virtuelle Display-Ereignisse in Konsole protokollieren (ausführlich)",
               "Enregistrer les événements d’écran virtuel dans Console (détaillé)",
               "把虚拟显示器事件详细记录到“控制台”"},
              language);
}
