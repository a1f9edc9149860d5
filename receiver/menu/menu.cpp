#include "receiver/menu/menu.h"

#include <cstdlib>
#include <cstring>

namespace {

bool set(const char* v) { return v && *v; }

}  // namespace

std::string kx_menu_language_from(const char* language, const char* lc_all, const char* lc_messages, const char* lang) {
  std::string first;
  if (set(language)) {
    first = language;
    first = first.substr(0, first.find(':'));
  }
  for (const char* v : {lc_all, lc_messages, lang}) {
    if (!first.empty()) break;
    if (set(v)) first = v;
  }
  for (const char* code : {"zh", "ja", "ko"}) {
    if (first.compare(0, 2, code) == 0) return code;
  }
  return "en";
}

std::string kx_menu_language() {
  return kx_menu_language_from(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                               std::getenv("LANG"));
}

const char* kx_menu_text(const std::string& menu_language, const char* english, const char* chinese,
                         const char* japanese, const char* korean) {
  if (menu_language == "zh") return chinese;
  if (menu_language == "ja") return japanese;
  if (menu_language == "ko") return korean;
  return english;
}

std::vector<kx_menu_item> kx_menu_model(const std::string& lang, bool allow_camera_mic, bool keep_awake) {
  using item = kx_menu_item;
  return {
      {item::title, "Quorvastine Receiver", false, false, ""},
      {item::separator, "", true, false, ""},
      {item::allow_camera_mic,
       kx_menu_text(lang, "Allow Mac to Use iMac Camera & Microphone", "允许 Mac 使用此 iMac 的摄像头和麦克风",
                    "MacにこのiMacのカメラとマイクの使用を許可", "Mac에서 이 iMac의 카메라와 마이크 사용 허용"),
       true, allow_camera_mic, ""},
      {item::keep_awake,
       kx_menu_text(lang, "Keep Awake While Running (Prevent Auto-Lock)", "启动时保持亮屏（防止自动锁屏与休眠）",
                    "起動中はスリープしない（自動ロックを防止）", "실행 중 잠자기 방지(자동 잠금 방지)"),
       true, keep_awake, ""},
      {item::separator, "", true, false, ""},
      {item::quit,
       kx_menu_text(lang, "Quit Quorvastine Receiver", "退出 Quorvastine Receiver", "Quorvastine Receiverを終了",
                    "Quorvastine Receiver 종료"),
       true, false, "q"},
  };
}
