#pragma once
// The user's two choices of the status-bar menu, stored in the receiver's defaults domain; both count as
// on while never set.

inline constexpr const char* KX_PREF_ALLOW_CAMERA_MIC = "AllowMacCameraMicrophone";
inline constexpr const char* KX_PREF_PREVENT_SLEEP = "PreventSleepWhileRunning";

// 1 when the sender may start the microphone and camera relays.
int kx_privacy_prefs_allow_camera_mic();
// 1 when the receiver keeps the display and the system awake also without a session.
int kx_privacy_prefs_keep_awake_while_idle();
// Stores one of the two choices; 0, or -1 when it could not be saved.
int kx_privacy_prefs_store(const char* key, bool value);
