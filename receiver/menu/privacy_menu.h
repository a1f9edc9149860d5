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

struct kx_power_context;
struct kx_privacy_menu;

// The menu's state over the receiver's power room; its toggles work without a status item.
kx_privacy_menu* kx_receiver_create_privacy_menu(kx_power_context* power, const kx_privacy_menu_hooks& hooks);
// Removes the status item too.
void kx_receiver_destroy_privacy_menu(kx_privacy_menu* menu);
// Builds the status item. Without a tray (or without a display, under Qt's offscreen platform) the item is
// skipped with a log line. 0 when the item shows, -1 when not.
int kx_receiver_install_privacy_menu(kx_privacy_menu* menu);
// Runs the menu's pending events without waiting (the loop's run-loop step).
void kx_receiver_serve_menu();
// The toggles the menu's items run; also for tests without a tray.
void kx_receiver_toggle_allow_camera_mic(kx_privacy_menu* menu);
void kx_receiver_toggle_keep_awake(kx_privacy_menu* menu);
void kx_receiver_quit_from_menu(kx_privacy_menu* menu);
