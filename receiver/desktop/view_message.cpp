#include "receiver/desktop/view_message.h"

const char* kx_view_message(bool own_desktop, int reason) {
  if (!own_desktop) return "{\"view\":\"sender\"}";
  if (reason == KX_OWN_DESKTOP_REASON_CAMERA) return "{\"view\":\"ownDesktop\",\"reason\":\"cameraPrompt\"}";
  if (reason == KX_OWN_DESKTOP_REASON_MICROPHONE) return "{\"view\":\"ownDesktop\",\"reason\":\"microphonePrompt\"}";
  return "{\"view\":\"ownDesktop\"}";
}
