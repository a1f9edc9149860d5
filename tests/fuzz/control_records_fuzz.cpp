// Reads the input (after its first byte, which picks the record) as one control-message record. A record
// that reads must write again and read back equal; a display profile's derived rules must not misbehave.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sender/link/wire/control_messages.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

template <class R>
void readRecord(std::span<const std::uint8_t> payload) {
  const std::optional<R> record = decodeMonitorRecord<R>(payload);
  if (!record) return;
  if constexpr (KXWritableMonitorRecord<R>) {
    const std::optional<std::string> json = encodeMonitorRecord(*record);
    require(json.has_value());
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(json->data()), json->size());
    require(decodeMonitorRecord<R>(bytes) == record);
  }
  if constexpr (std::is_same_v<R, KXMonitorDisplayProfile>) {
    volatile bool nonRetina = record->panelIsNonRetina();
    (void)nonRetina;
    const auto scaling = record->resampledPanelScaling();
    require(!scaling || scaling->logicalWidth >= 1);
  }
}

using Reader = void (*)(std::span<const std::uint8_t>);

constexpr std::array<Reader, 19> kReaders = {
    readRecord<KXMonitorHelloReceiver>,    readRecord<KXMonitorDisplayProfile>,
    readRecord<KXMonitorCreateSessionAck>, readRecord<KXMonitorUILanguageUpdate>,
    readRecord<KXMonitorHeartbeat>,        readRecord<KXMonitorTeardown>,
    readRecord<KXMonitorCursor>,           readRecord<KXMonitorInputEvent>,
    readRecord<KXMonitorInputButtonEvent>, readRecord<KXMonitorInputControlMode>,
    readRecord<KXMonitorBrightness>,       readRecord<KXMonitorClipboard>,
    readRecord<KXMonitorVolume>,           readRecord<KXMonitorDisplayTweaks>,
    readRecord<KXMonitorMicControl>,       readRecord<KXMonitorCameraControl>,
    readRecord<KXMonitorSenderNotice>,     readRecord<KXMonitorReceiverView>,
    readRecord<RejectPayload>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kReaders[data[0] % kReaders.size()](std::span(data + 1, size - 1));
  return 0;
}
