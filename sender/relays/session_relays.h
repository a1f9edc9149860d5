#pragma once
// What a session asks of its input, audio and camera relays. One set per session, called on the main
// thread. The relay subsystem implements them.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sender/link/wire/control_messages.h"

// One key event posted on this machine: a macOS virtual key code, down or up, with or without Control.
struct KXLocalKeyEvent {
  std::uint16_t keyCode = 0;
  bool down = false;
  bool control = false;
  bool operator==(const KXLocalKeyEvent&) const = default;
};

class KXSessionInputRelay {
 public:
  virtual ~KXSessionInputRelay() = default;

  // The input control role changed: follow it (relay state, injected pointer and modifiers).
  virtual void inputControlRoleChanged() = 0;
  // Key-up for every modifier injected and still held; clears the pointer modifier bridge.
  virtual void releaseInjectedModifiersIfNeeded() = 0;
  // Forgets the held remote modifiers, the click tracking and the suppressed trigger key.
  virtual void resetInjectionState() = 0;
  // Injects one event from the receiver; `payload` is the raw packet it came from.
  virtual void applyIncomingInputEvent(const KXMonitorInputEvent& event, std::span<const std::uint8_t> payload) = 0;
  // Logs whether this process may inject input, with `context`.
  virtual void logLocalInputInjectionStateIfNeeded(std::string_view context) = 0;
  // Posts all of `events` in order, or none when any cannot be made. Returns whether they were posted.
  virtual bool postLocalKeyEvents(std::span<const KXLocalKeyEvent> events) = 0;
  // Appends one line to the input debug log; returns at once.
  virtual void enqueueInputDebugLine(std::string line) = 0;
};

class KXSessionAudioRelay {
 public:
  virtual ~KXSessionAudioRelay() = default;

  // One microphone block (packet 0x25) from the receiver; an empty one is ignored.
  virtual void pushMicPCM(std::span<const std::uint8_t> pcm) = 0;
  // Ends the relay through the virtual audio device; harmless when it never ran.
  virtual void stopBridge() = 0;
  // When the virtual device is the default output or input, makes the built-in device the default again.
  virtual void restoreBuiltInAudioIfStuckOnVirtualDevice() = 0;
  // Marks the virtual audio device connected or not; false when that could not be written.
  virtual bool setVirtualDeviceConnected(bool connected) = 0;
  // The bridge runs and relays this machine's speaker output (both read under the bridge's lock).
  virtual bool relaysSpeakerOutput() const = 0;
  // The session's muteLocalAudioWhileStreaming changed.
  virtual void muteLocalAudioWhileStreamingChanged() = 0;
};

class KXSessionCameraRelay {
 public:
  virtual ~KXSessionCameraRelay() = default;

  // Watches whether some application wants the camera; `onDemandChanged` is called on the main thread.
  virtual void startDemandMonitoring(std::function<void(bool wanted)> onDemandChanged) = 0;
  // Stops watching; with `postDisconnect` it tells the camera extension the session is gone.
  virtual void stopDemandMonitoring(bool postDisconnect) = 0;
  // Camera parameter sets (0x26) and frames (0x27) from the receiver; both return at once.
  virtual void handleParamSets(std::span<const std::uint8_t> payload) = 0;
  virtual void handleFrame(std::span<const std::uint8_t> payload) = 0;
  // Ends the relay: running state, frame-rate timer, decoder and camera sink.
  virtual void stop() = 0;
};
