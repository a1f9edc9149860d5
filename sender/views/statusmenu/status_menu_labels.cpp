#include "sender/views/statusmenu/status_menu_labels.h"

#include <array>

#include "sender/texts/kz_ui_text.h"

namespace {

// By language in case order: italian, english, german, french, chinese; the last two from English.
using Row = std::array<const char*, 5>;

std::string pick(const Row& row, KXDisplaySenderLanguage language) {
  const int index = language.index();
  if (index < static_cast<int>(row.size())) return row[static_cast<std::size_t>(index)];
  return KZUIText::translate(row[1], language);
}

}  // namespace

namespace KXStatusMenuLabels {

std::string brightness(KXDisplaySenderLanguage language) {
  return pick({"Luminosità", "Brightness", "Helligkeit", "Luminosité", "亮度"}, language);
}

std::string nightShift(KXDisplaySenderLanguage language) {
  return pick({"Night Shift", "Night Shift", "Night Shift", "Night Shift", "夜览"}, language);
}

std::string trueTone(KXDisplaySenderLanguage language) {
  return pick({"True Tone", "True Tone", "True Tone", "True Tone", "原彩显示"}, language);
}

std::string onWord(KXDisplaySenderLanguage language) {
  return pick({"Attivo", "On", "Ein", "Activé", "开"}, language);
}

std::string offWord(KXDisplaySenderLanguage language) {
  return pick({"Non attivo", "Off", "Aus", "Désactivé", "关"}, language);
}

std::string connectionInfo(KXDisplaySenderLanguage language) {
  return pick({"Informazioni sulla connessione", "Connection info", "Verbindungsinfo", "Infos de connexion", "连接信息"},
              language);
}

}  // namespace KXStatusMenuLabels
