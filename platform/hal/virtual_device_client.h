#pragma once
// What a client process (the sender) reaches of the virtual audio output device that the audio plug-in
// publishes. On this platform the device plays into a system output of its own (a PulseAudio sink named
// for the device); its volume and mute are that output's.

#include <optional>
#include <string>

namespace qv::hal {

// The unique ID of the plug-in's output device.
inline constexpr const char* kVirtualOutputDeviceUID = "com.quorvastine.audio.output";

class VirtualDeviceClient {
 public:
  virtual ~VirtualDeviceClient() = default;

  // The name of the system output that carries the virtual device; none when the device is not present.
  virtual std::optional<std::string> findVirtualOutput() = 0;
};

}  // namespace qv::hal
