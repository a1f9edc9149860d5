// This machine's clipboard text goes to the receiver of the senderMaster session (0x36), polled every
// 0.25 s while the relay controller runs.
#include <QPointer>
#include <algorithm>

#include "sender/connection/clipboard_text.h"
#include "sender/service/display_sender_service.h"

namespace {

constexpr auto kClipboardPollInterval = std::chrono::milliseconds(250);

}  // namespace

void KXDisplaySenderService::startClipboardMonitoringIfNeeded() {
  if (input_.clipboardTimer) return;
  input_.lastClipboardChangeCount = input_.pasteboard->changeCount();
  scheduleClipboardPoll();
}

void KXDisplaySenderService::scheduleClipboardPoll() {
  input_.clipboardTimer = environment_.scheduler->schedule(kClipboardPollInterval, [self = QPointer(this)] {
    if (!self) return;
    self->scheduleClipboardPoll();
    self->pollClipboardIfNeeded();
  });
}

void KXDisplaySenderService::stopClipboardMonitoring() {
  if (!input_.clipboardTimer) return;
  environment_.scheduler->cancel(*input_.clipboardTimer);
  input_.clipboardTimer.reset();
}

void KXDisplaySenderService::pollClipboardIfNeeded() {
  const auto& list = sessions_.sessions;
  const auto master = std::find_if(list.begin(), list.end(), [](auto* s) {
    return s->inputControlRole() == KXInputControlRole::senderMaster && (s->isConnected() || s->isStreaming());
  });
  const std::int64_t count = input_.pasteboard->changeCount();
  // A change made while nobody is master is consumed, never sent later.
  if (master == list.end() || count == input_.lastClipboardChangeCount) {
    input_.lastClipboardChangeCount = count;
    return;
  }
  input_.lastClipboardChangeCount = count;
  const std::optional<QString> text = input_.pasteboard->plainText();
  if (!text) return;
  // Capped like incoming text, so that the receiver never refuses the packet for its size.
  const std::string capped = cappedClipboardText(*text).toStdString();
  if (std::optional<KXBytes> packet = makeControlPacket(KXMonitorClipboard{capped})) (*master)->send(std::move(*packet));
}
