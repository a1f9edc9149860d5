#pragma once
// A deterministic moving desktop for tests and benchmarks: a static backdrop with a text line whose
// counter changes every frame, a band scrolling sideways and a window moving across the screen. The
// picture of frame n depends only on n and the size.

#include <cstdint>
#include <vector>

#include "platform/capture/frame_source.h"
#include "platform/pixelbuffer/pixel_buffer.h"

namespace qv::capture {

// Draws frame `index` into a BGRA buffer.
void renderSyntheticScene(qv::pixel::PixelBuffer& buffer, std::int64_t index);

// Everything that may differ between frames `from` and `to` of a width × height scene.
std::vector<Rect> syntheticSceneChanges(int width, int height, std::int64_t from, std::int64_t to);

}  // namespace qv::capture
