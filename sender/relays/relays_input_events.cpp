#include <array>

#include "sender/link/secure/peer_log_text.h"
#include "sender/link/wire/control_messages.h"
#include "sender/relays/relays_facet.h"

namespace {

constexpr std::uint64_t kInputLogFirstLines = 20;
constexpr std::uint64_t kInputLogEvery = 100;

// macOS virtual key codes; the wire and the injection layer speak them.
constexpr std::uint16_t kKeyControl = 59;
constexpr std::uint16_t kKeyLeftArrow = 123;
constexpr std::uint16_t kKeyRightArrow = 124;

std::string decimalOrZero(const std::optional<std::int64_t>& value) { return std::to_string(value.value_or(0)); }

}  // namespace

// Events from the receiver count only while it drives this machine.
void KXRelaysFacet::handleInputEvent(std::span<const std::uint8_t> payload) {
  if (inputControlRole_ != KXInputControlRole::receiverMaster) return;
  const std::optional<KXMonitorInputEvent> event = decodeMonitorRecord<KXMonitorInputEvent>(payload);
  if (!event) return;
  KXSessionInputRelay& input = *relays_.input;
  const std::uint64_t count = ++receivedInputEventCount_;
  if (count <= kInputLogFirstLines || count % kInputLogEvery == 0) {
    // Never the key code: what the user types must not end up in a log.
    input.enqueueInputDebugLine("sender received #" + std::to_string(count) + " kind=" + kzPeerLogText(event->kind) +
                                " dx=" + decimalOrZero(event->dx) + " dy=" + decimalOrZero(event->dy) +
                                " sx=" + decimalOrZero(event->scrollX) + " sy=" + decimalOrZero(event->scrollY));
  }
  const std::string& kind = event->kind;
  if (kind == "switchPrevTarget" || kind == "switchNextTarget") {
    input.releaseInjectedModifiersIfNeeded();
    if (onRemoteSwitchRequest_) onRemoteSwitchRequest_(kind == "switchPrevTarget" ? -1 : 1);
  } else if (kind == "switchPrevSpace" || kind == "switchNextSpace") {
    input.releaseInjectedModifiersIfNeeded();
    input.logLocalInputInjectionStateIfNeeded("spaceSwitch");
    postSpaceSwitch(kind == "switchNextSpace");
  } else if (kind == "deactivateInputControl") {
    input.releaseInjectedModifiersIfNeeded();
    if (onRemoteDeactivateInputRequest_) onRemoteDeactivateInputRequest_();
  } else {
    input.applyIncomingInputEvent(*event, payload);
  }
}

// Control + Left or Right Arrow: the desktop's previous or next workspace.
void KXRelaysFacet::postSpaceSwitch(bool next) {
  const std::uint16_t arrow = next ? kKeyRightArrow : kKeyLeftArrow;
  const std::array<KXLocalKeyEvent, 4> events = {{
      {kKeyControl, true, true},
      {arrow, true, true},
      {arrow, false, true},
      {kKeyControl, false, false},
  }};
  relays_.input->postLocalKeyEvents(events);
}
