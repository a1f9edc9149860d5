#include "sender/shell/status_menu_text.h"

#include <cmath>
#include <vector>

#include "sender/session/display_sender_session.h"
#include "sender/shell/picture_choice.h"
#include "sender/texts/kz_ui_text.h"

namespace {

constexpr const char* kSeparator = " · ";

std::string english(const std::string& format, const std::string& argument) {
  return KZUIText::format(KZUIText::translate(format, KZUIText::current()), {argument});
}

std::string english(const std::string& text) { return KZUIText::translate(text, KZUIText::current()); }

}  // namespace

std::string KZStatusMenuText::headerTitle(const std::string& name, bool streaming, bool ownDesktop,
                                          const std::optional<std::string>& promptReason, bool isChinese) {
  if (!streaming) return isChinese ? "正在连接 " + name + "…" : english("Connecting to %@…", name);
  if (ownDesktop && promptReason == "cameraPrompt") {
    return isChinese ? "请在 " + name + " 上点「允许」，让 Quorvastine 使用它的摄像头"
                     : english("Click Allow on %@ to let Quorvastine use its camera", name);
  }
  if (ownDesktop && promptReason == "microphonePrompt") {
    return isChinese ? "请在 " + name + " 上点「允许」，让 Quorvastine 使用它的麦克风"
                     : english("Click Allow on %@ to let Quorvastine use its microphone", name);
  }
  if (ownDesktop) return isChinese ? name + " 正在用自己的桌面" : english("%@ is showing its own desktop", name);
  return isChinese ? name + " 正在用作显示器" : english("%@ is your display", name);
}

std::string KZStatusMenuText::detailLine(const SessionFacts& facts, bool isChinese) {
  std::vector<std::string> parts;
  parts.push_back(KZPictureChoice::plainLabel(facts.capturePreset, isChinese));
  if (facts.captureSource == KXDisplayCaptureSource::desktopMirror)
    parts.push_back(isChinese ? "镜像" : english("Mirrored"));
  if (facts.isStreaming) {
    const std::string fps = std::to_string(facts.senderFPS);
    parts.push_back(isChinese ? "每秒 " + fps + " 帧" : english("%@ fps", fps));
  }
  if (facts.transportKind == KXTransportKind::networkLink)
    parts.push_back(isChinese ? "经局域网" : english("via network"));
  else
    parts.push_back(isChinese ? "经雷雳线" : english("via Thunderbolt"));
  std::string line;
  for (const std::string& part : parts) {
    if (!line.empty()) line += kSeparator;
    line += part;
  }
  return line;
}

std::string KZStatusMenuText::detailLine(const KXDisplaySenderSession& session, bool isChinese) {
  return detailLine(SessionFacts{session.capturePreset(), session.captureSource(), session.isStreaming(),
                                 static_cast<int>(std::lround(session.liveMetrics().senderFPS())),
                                 session.transportKind()},
                    isChinese);
}

std::string KZStatusMenuText::ownDesktopAction(const std::string& name, bool ownDesktop, bool isChinese) {
  if (ownDesktop) return isChinese ? "让 " + name + " 显示这台 Mac" : english("Show This Mac on %@", name);
  return isChinese ? "切到 " + name + " 自己的桌面" : english("Switch %@ to Its Own Desktop", name);
}
