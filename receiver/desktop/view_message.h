#pragma once
// The receiver-view message (app type 0x3D): the view now shown and, on the own desktop, why.

inline constexpr int KX_OWN_DESKTOP_REASON_NONE = 0;
inline constexpr int KX_OWN_DESKTOP_REASON_CAMERA = 1;
inline constexpr int KX_OWN_DESKTOP_REASON_MICROPHONE = 2;

// One of the four fixed texts.
const char* kx_view_message(bool own_desktop, int reason);
