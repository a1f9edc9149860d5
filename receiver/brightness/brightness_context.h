#pragma once
// The brightness room of the receiver context: where the panel's light comes from (backlights through
// logind, else the outputs' gamma ramps) and the display tweaks laid over the ramps.

#include <cstdint>
#include <memory>
#include <string>

// The panels' backlights: sets one /sys/class/backlight device to a raw value. 0 or -1.
struct kx_backlight_backend {
  int (*set)(void* arg, const char* device, std::uint32_t value) = nullptr;
  void* arg = nullptr;
};

// The gamma ramps of the active outputs.
struct kx_gamma_backend {
  // Number of active outputs whose ramps can be set (0: none, or no display).
  int (*outputs)(void* arg) = nullptr;
  // Sets every active output's ramps to a straight line scaled per channel by gain (red, green, blue;
  // each 0..1). 0 or -1. The ramps found before the first change are kept for restore.
  int (*apply)(void* arg, const double gain[3]) = nullptr;
  // Puts back the ramps found before the first change; nothing when none changed.
  void (*restore)(void* arg) = nullptr;
  void* arg = nullptr;
  // Lets go of what the backend holds (its display connection) until the next use.
  void (*release)(void* arg) = nullptr;
};

// The RandR backend's display connection and the ramps it keeps for restore.
struct kx_randr_gamma;
struct kx_randr_gamma_deleter {
  void operator()(kx_randr_gamma* gamma) const;
};

struct kx_brightness_context {
  std::string sysfs_root = "/sys";
  kx_backlight_backend backlight;
  kx_gamma_backend gamma;
  std::unique_ptr<kx_randr_gamma, kx_randr_gamma_deleter> randr_gamma;  // the gamma backend's arg when RandR
  double gamma_level = 1.0;  // brightness carried by the ramps (no backlight)
  bool night_shift = false;
  bool gamma_changed = false;
  // Display tweaks last sent to the sender (-1: none since the channel was established).
  int sent_night_shift = -1;
  int sent_true_tone = -1;
  std::uint64_t last_tweaks_poll_ms = 0;
};

// The system's backends: logind's Session.SetBrightness on the system bus, and RandR on the X display.
void kx_brightness_use_logind_backlight(kx_brightness_context* ctx);
void kx_brightness_use_randr_gamma(kx_brightness_context* ctx);
