#include "platform/audio/output_control.h"

#include <algorithm>
#include <cmath>

namespace qv::audio {

float clampVolumeScalar(float scalar) {
  if (std::isnan(scalar)) throw OutputError("volume is not a number");
  return std::clamp(scalar, 0.0f, 1.0f);
}

}  // namespace qv::audio
