#pragma once
// The receiver's status-bar item (a system tray icon) with its menu: the camera-and-microphone choice,
// the keep-awake choice and Quit. Served by the main loop's run-loop step; main thread only.

struct kx_privacy_menu_hooks {
  // The camera-and-microphone choice changed to `allowed`.
  void (*on_privacy_changed)(bool allowed, void* context) = nullptr;
  // The user chose Quit (the assertions are already released).
  void (*on_quit)(void* context) = nullptr;
  void* context = nullptr;
};

// Builds the status item once (later calls only replace the hooks). Without a tray (or without a display,
// under Qt's offscreen platform) the item is skipped with a log line. 0 when the item shows, -1 when not.
int kx_privacy_menu_install(const kx_privacy_menu_hooks& hooks);
// Runs the menu's pending events without waiting (the loop's run-loop step).
void kx_privacy_menu_serve();
// The toggles the menu's items run; also for tests without a tray.
void kx_privacy_menu_toggle_allow_camera_mic();
void kx_privacy_menu_toggle_keep_awake();
void kx_privacy_menu_quit();
