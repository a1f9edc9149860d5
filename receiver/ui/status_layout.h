#pragma once
// Where the status screen's controls lie, in logical units, and which of them a point hits.

struct kx_status_layout {
  double scale;          // pixels per logical unit
  double width, height;  // logical output size
  bool wide;
  double inner_width;    // W: width less the margins
  double start_x, start_width;    // a, B
  double pin_x, pin_width;        // p, P
  double picker_x, picker_width;  // k, K
  bool pin_shown;
  int list_rows;                  // entries + the automatic row
  double list_width, list_height; // Q, H
};

inline constexpr double KX_STATUS_ROW_TOP = 184;
inline constexpr double KX_STATUS_ROW_BOTTOM = 238;
inline constexpr double KX_STATUS_LIST_TOP = 244;
inline constexpr double KX_STATUS_LIST_ROW_TOP = 250;
inline constexpr double KX_STATUS_LIST_ROW_PITCH = 44;
inline constexpr double KX_STATUS_LIST_ROW_HEIGHT = 42;

enum class kx_status_target { none, picker, pin, start };

kx_status_layout kx_status_layout_compute(int output_width, int output_height, bool pin_shown, int entries);
// The control under a logical point (edges included).
kx_status_target kx_status_layout_target(const kx_status_layout& l, double x, double y);
// The list row under a logical point, or -1.
int kx_status_layout_list_row(const kx_status_layout& l, double x, double y);
// Window points to logical units; false when a size is not positive.
bool kx_status_layout_map(const kx_status_layout& l, int window_width, int window_height, int output_width,
                          int output_height, double x, double y, double* lx, double* ly);
// Is the point (window points) inside the PIN field.
int kx_status_layout_point_in_pin_input(int window_width, int window_height, int output_width, int output_height,
                                        double x, double y);
