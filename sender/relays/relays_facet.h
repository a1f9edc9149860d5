#pragma once
// The session's relays facet: the input control mode, the receiver's volume, the audio, input and camera
// relays and what the receiver offers of them. It owns their state and the relay objects; it reaches the
// session only through its host. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/output_control.h"
#include "platform/hal/virtual_device_client.h"
#include "sender/facethost/session_facet_host.h"
#include "sender/link/wire/display_profile_record.h"
#include "sender/relays/input_binding.h"
#include "sender/relays/input_control_role.h"
#include "sender/relays/input_gesture_mode.h"
#include "sender/relays/local_audio_mute_controller.h"
#include "sender/relays/session_relays.h"

class KXRelaysFacet {
 public:
  // The relays one session drives, and this machine's audio they reach.
  struct Relays {
    std::unique_ptr<KXSessionInputRelay> input;
    std::unique_ptr<KXSessionAudioRelay> audio;
    std::unique_ptr<KXSessionCameraRelay> camera;
    // Reached on first use; throws qv::audio::OutputError without an audio server.
    std::function<qv::audio::OutputControl&()> audioOutputs;
    // The output that counts as the default one; empty: the audio server's default.
    std::string defaultAudioOutput;
    qv::hal::VirtualDeviceClient* virtualAudioDevice = nullptr;
  };

  KXRelaysFacet(KXSessionFacetHost& host, Relays relays, bool audioEnabled);
  KXRelaysFacet(const KXRelaysFacet&) = delete;
  KXRelaysFacet& operator=(const KXRelaysFacet&) = delete;

  // Published.
  bool audioEnabled() const { return audioEnabled_; }
  double volume() const { return volume_; }
  bool receiverSupportsMicRelay() const { return receiverSupportsMicRelay_; }
  bool receiverSupportsCameraRelay() const { return receiverSupportsCameraRelay_; }
  bool isMicRelayActive() const { return isMicRelayActive_; }
  KXInputControlRole inputControlRole() const { return inputControlRole_; }
  bool muteLocalAudioWhileStreaming() const { return muteLocalAudioWhileStreaming_; }
  KXInputGestureMode inputGestureMode() const { return inputGestureMode_; }
  const std::vector<KXInputBinding>& inputBindings() const { return inputBindings_; }

  void setAudioEnabled(bool enabled);
  // Sends the volume and, unless it came from there, writes it to the virtual audio device.
  void setVolume(double level);
  void setInputControlRole(KXInputControlRole role);
  void setMuteLocalAudioWhileStreaming(bool mute);
  void setInputGestureMode(KXInputGestureMode mode);
  void setInputBindings(std::vector<KXInputBinding> bindings);

  // Set by the service from its add-on store.
  bool audioAddonAvailable() const { return audioAddonAvailable_; }
  void setAudioAddonAvailable(bool available) { audioAddonAvailable_ = available; }
  // Installed by the service: move input control to the previous (-1) or next (+1) receiver, or end it.
  void setOnRemoteSwitchRequest(std::function<void(int)> callback) { onRemoteSwitchRequest_ = std::move(callback); }
  void setOnRemoteDeactivateInputRequest(std::function<void()> callback) {
    onRemoteDeactivateInputRequest_ = std::move(callback);
  }

  // What the receiver reported of its input permissions (none: unknown).
  std::optional<bool> receiverInputMonitoringTrustedHint() const { return receiverInputMonitoringTrustedHint_; }
  std::optional<bool> receiverAccessibilityTrustedHint() const { return receiverAccessibilityTrustedHint_; }
  // A new receiver: what was known of the old one's permissions no longer holds.
  void forgetReceiverHints();
  std::uint64_t receivedInputEventCount() const { return receivedInputEventCount_; }

  // The receiver's first display profile of a connection: its permissions and relay capabilities; with a
  // camera relay, the camera demand is watched from now on.
  void adoptReceiverProfile(const KXMonitorDisplayProfile& profile);

  // Outgoing: volume 0x37, input control mode 0x34, camera control 0x3B.
  void sendVolumeUpdate();
  void sendInputControlModeUpdate();
  void setCameraRelayActive(bool active, bool previewEnabled);
  // The virtual audio device reports its volume: taken over when it differs from `volume` by more than
  // 0.015, without writing it back to the device.
  void adoptVirtualAudioVolume(double reported);

  // Incoming: microphone 0x25, camera 0x26/0x27, input events 0x33.
  void handleMicPCM(std::span<const std::uint8_t> payload) { relays_.audio->pushMicPCM(payload); }
  void handleCameraParamSets(std::span<const std::uint8_t> payload) { relays_.camera->handleParamSets(payload); }
  void handleCameraFrame(std::span<const std::uint8_t> payload) { relays_.camera->handleFrame(payload); }
  void handleInputEvent(std::span<const std::uint8_t> payload);
  // The receiver shows its own desktop: no modifier this machine injected stays down.
  void releaseInjectedModifiers() { relays_.input->releaseInjectedModifiersIfNeeded(); }

  // The stream stopped: the audio bridge ends and this machine's output is unmuted.
  void stopAudio();
  // The session stopped: every relay ends and the receiver's capabilities are forgotten. With
  // `lastConnectedSession` the virtual audio device is let go as well.
  void stop(bool lastConnectedSession);

  KXSessionInputRelay& inputRelay() { return *relays_.input; }
  KXSessionAudioRelay& audioRelay() { return *relays_.audio; }
  KXSessionCameraRelay& cameraRelay() { return *relays_.camera; }
  KZLocalAudioMuteController& localAudioMute() { return localAudioMute_; }

 private:
  template <class T, class U>
  void publish(T& field, U&& value, KXSessionProperty property) {
    field = std::forward<U>(value);
    host_.announce(property);
  }
  void writeVirtualAudioVolume();
  void postSpaceSwitch(bool next);

  KXSessionFacetHost& host_;
  Relays relays_;
  KZLocalAudioMuteController localAudioMute_;
  // Camera demand reports that arrive after the facet is gone find this expired.
  std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);

  bool audioEnabled_;
  double volume_ = 0.5;
  bool receiverSupportsMicRelay_ = false;
  bool receiverSupportsCameraRelay_ = false;
  bool isMicRelayActive_ = false;
  KXInputControlRole inputControlRole_ = KXInputControlRole::off;
  bool muteLocalAudioWhileStreaming_ = true;
  KXInputGestureMode inputGestureMode_ = KXInputGestureMode::native;
  std::vector<KXInputBinding> inputBindings_;

  bool audioAddonAvailable_ = true;
  bool adoptingVirtualAudioVolume_ = false;
  std::uint64_t receivedInputEventCount_ = 0;
  std::optional<bool> receiverInputMonitoringTrustedHint_;
  std::optional<bool> receiverAccessibilityTrustedHint_;
  std::function<void(int direction)> onRemoteSwitchRequest_;
  std::function<void()> onRemoteDeactivateInputRequest_;
};
