#pragma once
// One session in a line, for the status menu and the automation's status: what the receiver does (the
// header), what the picture and the link are (the detail line), and the command that switches the
// receiver between this computer's picture and its own desktop. Chinese is built by concatenation; every
// other language from an English format translated into the current interface language. Nothing changes.

#include <optional>
#include <string>

#include "sender/pipeline/capture_preset.h"
#include "sender/model/capture_types.h"
#include "sender/model/transport_kind.h"

class KXDisplaySenderSession;

class KZStatusMenuText {
 public:
  KZStatusMenuText() = delete;

  // What the detail line reads of a session.
  struct SessionFacts {
    KXDisplayCapturePreset capturePreset = KXDisplayCapturePreset::retina4k60;
    KXDisplayCaptureSource captureSource = KXDisplayCaptureSource::extendedDesktop;
    bool isStreaming = false;
    int senderFPS = 0;
    KXTransportKind transportKind = KXTransportKind::networkLink;
  };

  static std::string headerTitle(const std::string& name, bool streaming, bool ownDesktop,
                                 const std::optional<std::string>& promptReason, bool isChinese);
  static std::string detailLine(const SessionFacts& facts, bool isChinese);
  static std::string detailLine(const KXDisplaySenderSession& session, bool isChinese);
  static std::string ownDesktopAction(const std::string& name, bool ownDesktop, bool isChinese);
};
