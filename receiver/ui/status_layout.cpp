#include "receiver/ui/status_layout.h"

#include <algorithm>

namespace {

constexpr double kDesignWidth = 980;
constexpr double kDesignHeight = 900;
constexpr double kWideFrom = 1200;
constexpr double kListMaxWidth = 280;

bool inside(double x, double y, double left, double top, double w, double h) {
  return x >= left && x <= left + w && y >= top && y <= top + h;
}

}  // namespace

kx_status_layout kx_status_layout_compute(int output_width, int output_height, bool pin_shown, int entries) {
  kx_status_layout l{};
  const double w = output_width;
  const double h = output_height;
  l.scale = std::min(h / kDesignHeight, w >= kDesignWidth ? 1.0 : w / kDesignWidth);
  l.width = w / l.scale;
  l.height = h / l.scale;
  l.wide = l.width >= kWideFrom;
  l.inner_width = l.width - 144;
  l.start_width = l.wide ? 200 : 172;
  l.pin_width = l.wide ? 148 : 132;
  l.picker_width = l.wide ? 264 : 216;
  l.start_x = l.width - 72 - l.start_width;
  l.pin_x = l.start_x - 10 - l.pin_width;
  l.pin_shown = pin_shown;
  l.picker_x = (pin_shown ? l.pin_x - 10 : l.start_x - 12) - l.picker_width;
  l.list_rows = entries + 1;
  l.list_width = std::min(kListMaxWidth, l.width - 72 - l.picker_x);
  l.list_height = l.list_rows * KX_STATUS_LIST_ROW_PITCH + 12;
  return l;
}

kx_status_target kx_status_layout_target(const kx_status_layout& l, double x, double y) {
  const double h = KX_STATUS_ROW_BOTTOM - KX_STATUS_ROW_TOP;
  if (inside(x, y, l.start_x, KX_STATUS_ROW_TOP, l.start_width, h)) return kx_status_target::start;
  if (l.pin_shown && inside(x, y, l.pin_x, KX_STATUS_ROW_TOP, l.pin_width, h)) return kx_status_target::pin;
  if (inside(x, y, l.picker_x, KX_STATUS_ROW_TOP, l.picker_width, h)) return kx_status_target::picker;
  return kx_status_target::none;
}

int kx_status_layout_list_row(const kx_status_layout& l, double x, double y) {
  const double left = l.picker_x + 6;
  if (x < left || x > left + l.list_width - 12) return -1;
  for (int i = 0; i < l.list_rows; ++i) {
    const double top = KX_STATUS_LIST_ROW_TOP + KX_STATUS_LIST_ROW_PITCH * i;
    if (y >= top && y <= top + KX_STATUS_LIST_ROW_HEIGHT) return i;
  }
  return -1;
}

bool kx_status_layout_map(const kx_status_layout& l, int window_width, int window_height, int output_width,
                          int output_height, double x, double y, double* lx, double* ly) {
  if (window_width <= 0 || window_height <= 0 || output_width <= 0 || output_height <= 0) return false;
  *lx = (x + 0.5) * output_width / window_width / l.scale;
  *ly = (y + 0.5) * output_height / window_height / l.scale;
  return true;
}

int kx_status_layout_point_in_pin_input(int window_width, int window_height, int output_width, int output_height,
                                        double x, double y) {
  const kx_status_layout l = kx_status_layout_compute(output_width, output_height, true, 0);
  double lx = 0;
  double ly = 0;
  if (!kx_status_layout_map(l, window_width, window_height, output_width, output_height, x, y, &lx, &ly)) return 0;
  return kx_status_layout_target(l, lx, ly) == kx_status_target::pin ? 1 : 0;
}
