#pragma once
// The session's published properties that a facet owns: the facet stores the value and tells its host,
// which emits the property's change signal.

enum class KXSessionProperty {
  // The relays.
  audioEnabled,
  volume,
  receiverSupportsMicRelay,
  receiverSupportsCameraRelay,
  isMicRelayActive,
  inputControlRole,
  muteLocalAudioWhileStreaming,
  inputGestureMode,
  inputBindings,
  // The link.
  isConnected,
  statusText,
  stoppedFromSharingMenu,
  isDialing,
  transportKind,
  localInterfaceIP,
  selectedReceiverID,
  receiverIP,
  isCableTesting,
  cableTestResult,
  receiverSupportsOwnDesktop,
  imacShowsOwnDesktop,
  imacOwnDesktopPromptReason,
  receiverPanelText,
  receiverPanelScaling,
  receiverPanelPixels,
  lastLinkDropKind,
  language,
  pairingPIN,
  pairingRequired,
  vpnInterfacesAtLastFailure,
  isReconnectPending,
};
