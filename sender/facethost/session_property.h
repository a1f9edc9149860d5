#pragma once
// The session's published properties that a facet owns: the facet stores the value and tells its host,
// which emits the property's change signal.

enum class KXSessionProperty {
  audioEnabled,
  volume,
  receiverSupportsMicRelay,
  receiverSupportsCameraRelay,
  isMicRelayActive,
  inputControlRole,
  muteLocalAudioWhileStreaming,
  inputGestureMode,
  inputBindings,
  brightness,
  nightShiftEnabled,
  trueToneEnabled,
  receiverSupportsNightShift,
  receiverSupportsTrueTone,
  virtualDisplayText,
  displayStateText,
  extendedDisplayPlacement,
  extendedDisplayOffset,
};
