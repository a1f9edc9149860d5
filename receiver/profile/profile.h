#pragma once
// The receiver's display profile (application packet 0x11): the panel, the desktop mode the sender should
// create, capture size, capabilities and the desktop scaling, all read from the display the window is on.

#include <cstddef>
#include <cstdint>

inline constexpr const char* KX_PROFILE_DEFAULT_NAME = "Receiver Display";
inline constexpr std::size_t KX_PROFILE_NAME_SIZE = 256;
// Longest profile text that is sent, and longest escaped display name inside it.
inline constexpr std::size_t KX_PROFILE_JSON_MAX = 1023;
inline constexpr std::size_t KX_PROFILE_ESCAPED_NAME_MAX = 255;
inline constexpr unsigned KX_PROFILE_REFRESH_RATE = 60;

// What the display reports about itself.
struct kx_profile_screen {
  char name[KX_PROFILE_NAME_SIZE];              // never empty: KX_PROFILE_DEFAULT_NAME when the display has none
  std::uint32_t logical_width, logical_height;  // current desktop mode in points
  std::uint32_t backing_width, backing_height;  // the same mode in rendered pixels
  std::uint32_t panel_width, panel_height;      // the panel's native pixels
  bool has_2x_mode;  // a mode of the panel's pixel size whose point width is half the panel width exists
  bool built_in;
};

struct kx_receiver_profile {
  std::uint32_t panel_width, panel_height;
  std::uint32_t mode_width, mode_height;  // the desktop mode the sender should create, in points
  std::uint32_t capture_width, capture_height;
  bool hidpi;
};

struct kx_receiver_scaling {
  std::uint32_t logical_width, logical_height;
  std::uint32_t backing_width, backing_height;
  std::uint32_t exact_width, exact_height;  // the mode that maps the desktop onto the panel without resampling
  bool resampled;
  bool known;
};

// What this build offers the sender. Every flag starts false; the module that provides a capability
// turns its flag on when it starts, so a build without that module never advertises it.
struct kx_profile_capabilities {
  bool hevc_decode = false;           // "supportsHEVCDecode": hardware HEVC decoding
  bool hevc_software_decode = false;  // "supportsHEVCSoftwareDecode"
  bool raw_nv12 = false;              // "supportsRawNV12"
  bool own_desktop = false;           // "supportsOwnDesktop"
};

// The profile module's room in the receiver context.
struct kx_profile_context {
  kx_receiver_scaling scaling{};
  kx_profile_capabilities capabilities{};
};

struct kx_profile_input {
  kx_profile_screen screen;
  kx_receiver_scaling scaling;  // its six values are sent only when known
  kx_profile_capabilities capabilities;
  bool input_monitoring_trusted;
  bool accessibility_trusted;
  bool supports_night_shift;
  bool supports_true_tone;
  bool camera_microphone_allowed;
};

// Sizes from the current mode in points and the panel in pixels. 0, or -1 when a panel dimension is 0.
int kx_profile_from_dimensions(std::uint32_t mode_width, std::uint32_t mode_height,
                                        std::uint32_t panel_width, std::uint32_t panel_height,
                                        kx_receiver_profile* out);
// A 2x mode exists and the panel is wider than 2560 pixels or built in.
bool kx_profile_panel_prefers_2x(std::uint32_t panel_pixel_width, bool has_2x_mode, bool built_in);
// 0, or -1 when any dimension is 0.
int kx_profile_scaling_from_dimensions(std::uint32_t logical_width, std::uint32_t logical_height,
                                        std::uint32_t backing_width, std::uint32_t backing_height,
                                        std::uint32_t panel_pixel_width, std::uint32_t panel_pixel_height,
                                        bool prefers_2x, kx_receiver_scaling* out);
// Recomputes the scaling from the screen (nullptr when its modes could not be read: the scaling is unknown)
// and keeps it in *kept. True when anything changed; a change to a known scaling prints one "[main]" line.
bool kx_profile_refresh_scaling(kx_receiver_scaling* kept, const kx_profile_screen* screen);
// The JSON text of packet 0x11 into out. 0, or -1 when the sizes cannot be derived or the text does not fit
// in KX_PROFILE_JSON_MAX bytes (or in cap - 1).
int kx_profile_build_json(char* out, std::size_t cap, const kx_profile_input* in);
// The idle mode line of the status screen; "receiver.mode.default" when screen is nullptr or unusable.
void kx_profile_idle_mode_text(char* out, std::size_t cap, const kx_profile_screen* screen);

// Reads the display with this SDL display index: X11 RandR under the x11 video driver, SDL's display modes
// otherwise, and a fixed 5K panel at 2x under the headless drivers ("offscreen", "dummy"). 0 or -1.
int kx_profile_screen_probe(int display_index, kx_profile_screen* out);
// Reads the X11 RandR output whose CRTC starts at (x, y) on the default X display. 0 or -1.
int kx_profile_randr_probe(int x, int y, kx_profile_screen* out);
