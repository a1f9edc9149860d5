#pragma once
// In-memory relays: nothing reaches the system; every request is recorded.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sender/relays/session_relays.h"

class KXMemoryInputRelay final : public KXSessionInputRelay {
 public:
  void inputControlRoleChanged() override { ++roleChanges; }
  void releaseInjectedModifiersIfNeeded() override { ++modifierReleases; }
  void resetInjectionState() override { ++injectionResets; }
  void applyIncomingInputEvent(const KXMonitorInputEvent& event, std::span<const std::uint8_t>) override {
    appliedEvents.push_back(event);
  }
  void logLocalInputInjectionStateIfNeeded(std::string_view context) override {
    stateLogContexts.emplace_back(context);
  }
  bool postLocalKeyEvents(std::span<const KXLocalKeyEvent> events) override {
    postedKeyEvents.insert(postedKeyEvents.end(), events.begin(), events.end());
    return true;
  }
  void enqueueInputDebugLine(std::string line) override { debugLines.push_back(std::move(line)); }

  int roleChanges = 0;
  int modifierReleases = 0;
  int injectionResets = 0;
  std::vector<KXMonitorInputEvent> appliedEvents;
  std::vector<std::string> stateLogContexts;
  std::vector<KXLocalKeyEvent> postedKeyEvents;
  std::vector<std::string> debugLines;
};

class KXMemoryAudioRelay final : public KXSessionAudioRelay {
 public:
  void pushMicPCM(std::span<const std::uint8_t> pcm) override {
    if (!pcm.empty()) micBlocks.emplace_back(pcm.begin(), pcm.end());
  }
  void stopBridge() override { ++bridgeStops; }
  void restoreBuiltInAudioIfStuckOnVirtualDevice() override { ++builtInRestores; }
  bool setVirtualDeviceConnected(bool connected) override {
    virtualDeviceConnected = connected;
    return true;
  }
  bool relaysSpeakerOutput() const override { return relayingSpeakerOutput; }
  void muteLocalAudioWhileStreamingChanged() override { ++muteSettingChanges; }

  std::vector<std::vector<std::uint8_t>> micBlocks;
  int bridgeStops = 0;
  int builtInRestores = 0;
  bool virtualDeviceConnected = false;
  bool relayingSpeakerOutput = false;
  int muteSettingChanges = 0;
};

class KXMemoryCameraRelay final : public KXSessionCameraRelay {
 public:
  void startDemandMonitoring(std::function<void(bool)> onDemandChanged) override {
    demandCallback = std::move(onDemandChanged);
  }
  void stopDemandMonitoring(bool postDisconnect) override {
    demandCallback = nullptr;
    ++demandStops;
    postedDisconnect = postedDisconnect || postDisconnect;
  }
  void handleParamSets(std::span<const std::uint8_t> payload) override {
    paramSets.emplace_back(payload.begin(), payload.end());
  }
  void handleFrame(std::span<const std::uint8_t> payload) override {
    frames.emplace_back(payload.begin(), payload.end());
  }
  void stop() override { ++stops; }

  std::function<void(bool)> demandCallback;
  int demandStops = 0;
  bool postedDisconnect = false;
  std::vector<std::vector<std::uint8_t>> paramSets;
  std::vector<std::vector<std::uint8_t>> frames;
  int stops = 0;
};
