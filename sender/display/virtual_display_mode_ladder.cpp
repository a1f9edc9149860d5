#include "sender/display/virtual_display_mode_ladder.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr std::array<std::pair<int, int>, 11> kLadder = {{{1920, 1080},
                                                          {2048, 1152},
                                                          {2240, 1260},
                                                          {2304, 1296},
                                                          {2560, 1440},
                                                          {1280, 800},
                                                          {1440, 900},
                                                          {1512, 982},
                                                          {1680, 1050},
                                                          {1728, 1117},
                                                          {1920, 1200}}};

constexpr double kAspectTolerance = 0.03;

}  // namespace

std::vector<KXVirtualDisplayModeSize> KXVirtualDisplayModeLadder::modes(const KXVirtualDisplayModeSize& primary,
                                                                        int panelWidth, int panelHeight) {
  std::vector<KXVirtualDisplayModeSize> result{primary};
  if (!primary.isHiDPI || panelWidth < 1 || panelHeight < 1) return result;
  const double panelAspect = double(panelWidth) / panelHeight;
  for (const auto& [w, h] : kLadder) {
    if (w == primary.width && h == primary.height) continue;
    if (panelWidth < 2 * w || panelHeight < 2 * h) continue;
    if (std::abs(double(w) / h - panelAspect) >= kAspectTolerance) continue;
    result.push_back({w, h, true});
  }
  return result;
}
