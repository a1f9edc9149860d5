#pragma once
// The per-session status: 22 cases, nine of them carrying text details.

#include <string>

#include "display_sender_language.h"
#include "sender/model/capture_types.h"

class KXDisplaySenderStatusState {
 public:
  enum class Case {
    connecting,
    connectionFailed,
    connectionClosed,
    startingCapture,
    captureActive,
    screenSharingFallback,
    captureError,
    captureDesktopError,
    noShareableDisplay,
    ready,
    waitingDisplayProfile,
    stopped,
    stoppedFromSharingMenu,
    receiverClosedDuringCapture,
    receiverClosedConnection,
    receiverTerminatedSession,
    creatingVirtualDisplay,
    virtualDisplayCreationFailed,
    captureStartedWaitingFirstFrame,
    hevcNoFrames,
    noFirstFrame,
    testingCable,
  };

  static KXDisplaySenderStatusState connecting(std::string address);
  static KXDisplaySenderStatusState connectionFailed(std::string error);
  static KXDisplaySenderStatusState connectionClosed(std::string error);
  static KXDisplaySenderStatusState startingCapture(std::string resolution, KXDisplayCaptureSource source);
  static KXDisplaySenderStatusState captureActive(std::string resolution, std::string codec,
                                                  KXDisplayCaptureSource source);
  static KXDisplaySenderStatusState screenSharingFallback(std::string resolution, std::string codec);
  static KXDisplaySenderStatusState captureError(std::string error);
  static KXDisplaySenderStatusState captureDesktopError(std::string error);
  static KXDisplaySenderStatusState noShareableDisplay(std::string details);
  // One of the thirteen cases without details.
  static KXDisplaySenderStatusState plain(Case c);

  Case kind() const { return case_; }
  // The details in declaration order; empty where the case has fewer.
  const std::string& first() const { return first_; }
  const std::string& second() const { return second_; }
  KXDisplayCaptureSource source() const { return source_; }

  // The store key of the status line: "sender.status." and the case name in snake case.
  std::string key() const;
  std::string text(KXDisplaySenderLanguage language) const;

  bool operator==(const KXDisplaySenderStatusState&) const = default;

 private:
  explicit KXDisplaySenderStatusState(Case c) : case_(c) {}

  Case case_;
  std::string first_;
  std::string second_;
  KXDisplayCaptureSource source_ = KXDisplayCaptureSource::desktopMirror;
};
