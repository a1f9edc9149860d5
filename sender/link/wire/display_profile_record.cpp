#include "sender/link/wire/display_profile_record.h"

namespace {

constexpr std::int64_t kWidestNonRetinaPanel = 2560;

}  // namespace

bool KXMonitorDisplayProfile::panelIsNonRetina() const {
  if (panelWidth < 1 || panelWidth > kWidestNonRetinaPanel) return false;
  if (!exactModeWidth || *exactModeWidth < 1) return !hiDPI;
  if (*exactModeWidth == panelWidth) return true;
  if (!backingWidth || !logicalWidth) return false;
  return *backingWidth == *logicalWidth && *logicalWidth == panelWidth;
}

std::optional<KXReceiverPanelScaling> KXMonitorDisplayProfile::resampledPanelScaling() const {
  if (!backingWidth || !backingHeight || !logicalWidth || !logicalHeight) return std::nullopt;
  for (std::int64_t size : {*backingWidth, *backingHeight, *logicalWidth, *logicalHeight, panelWidth, panelHeight}) {
    if (size < 1) return std::nullopt;
  }
  if (*backingWidth == panelWidth && panelHeight >= *backingHeight) return std::nullopt;

  // HiDPI modes have fewer points than backing pixels; the widths alone decide for both dimensions.
  const int shift = *logicalWidth < *backingWidth ? 1 : 0;
  const std::int64_t exactWidth = exactModeWidth.value_or(panelWidth >> shift);
  const std::int64_t exactHeight = exactModeHeight.value_or(panelHeight >> shift);
  if (*logicalWidth == exactWidth && *logicalHeight == exactHeight) return std::nullopt;
  return KXReceiverPanelScaling{*logicalWidth, *logicalHeight, exactWidth, exactHeight};
}
