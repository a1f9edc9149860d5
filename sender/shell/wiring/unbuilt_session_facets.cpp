#include "sender/shell/wiring/unbuilt_session_facets.h"

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/log/log.h"

namespace {

// The kinds are the literals below, so the set stays as small as this file whatever the peer sends.
void dropped(std::string_view kind) {
  static const qv::log::Logger logger("com.quorvastine.sender", "facets");
  static std::mutex mutex;
  static std::set<std::string, std::less<>> logged;
  {
    std::lock_guard lock(mutex);
    if (logged.contains(kind)) return;
    logged.emplace(kind);
  }
  logger.notice(std::string(kind) + ": not built yet, dropped");
}

class UnbuiltInputRelay final : public KXSessionInputRelay {
 public:
  void inputControlRoleChanged() override {}
  void releaseInjectedModifiersIfNeeded() override {}
  void resetInjectionState() override {}
  void applyIncomingInputEvent(const KXMonitorInputEvent&, std::span<const std::uint8_t>) override {
    dropped("input event");
  }
  void logLocalInputInjectionStateIfNeeded(std::string_view) override {}
  bool postLocalKeyEvents(std::span<const KXLocalKeyEvent>) override {
    dropped("local key events");
    return false;
  }
  void enqueueInputDebugLine(std::string) override {}
};

class UnbuiltAudioRelay final : public KXSessionAudioRelay {
 public:
  void pushMicPCM(std::span<const std::uint8_t> pcm) override {
    if (!pcm.empty()) dropped("microphone audio");
  }
  void stopBridge() override {}
  void restoreBuiltInAudioIfStuckOnVirtualDevice() override {}
  bool setVirtualDeviceConnected(bool) override { return false; }
  bool relaysSpeakerOutput() const override { return false; }
  void muteLocalAudioWhileStreamingChanged() override {}
};

class UnbuiltCameraRelay final : public KXSessionCameraRelay {
 public:
  void startDemandMonitoring(std::function<void(bool)>) override {}
  void stopDemandMonitoring(bool) override {}
  void handleParamSets(std::span<const std::uint8_t>) override { dropped("camera parameter sets"); }
  void handleFrame(std::span<const std::uint8_t>) override { dropped("camera frames"); }
  void stop() override {}
};

}  // namespace

std::unique_ptr<KXSessionInputRelay> kxUnbuiltInputRelay() { return std::make_unique<UnbuiltInputRelay>(); }
std::unique_ptr<KXSessionAudioRelay> kxUnbuiltAudioRelay() { return std::make_unique<UnbuiltAudioRelay>(); }
std::unique_ptr<KXSessionCameraRelay> kxUnbuiltCameraRelay() { return std::make_unique<UnbuiltCameraRelay>(); }

namespace {

class UnbuiltBrightnessKeys final : public KZBrightnessKeyControl {
 public:
  void update(SessionProvider) override { dropped("brightness keys"); }
};

}  // namespace

KZBrightnessKeyControl& kxUnbuiltBrightnessKeys() {
  static UnbuiltBrightnessKeys keys;
  return keys;
}
