#include "platform/capture/scaled_frame_source.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::capture {
namespace {

// Output pixels a bilinear sample reaches beyond a source rectangle's scaled edges.
constexpr int kFilterReach = 2;

void fillBlack(qv::pixel::PixelBuffer& buffer, const Rect& rect) {
  const qv::pixel::Plane& plane = buffer.plane(0);
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    std::uint32_t* row = reinterpret_cast<std::uint32_t*>(plane.data + y * plane.stride) + rect.x;
    std::fill(row, row + rect.width, 0xFF000000u);
  }
}

// The four bands around the fitted picture.
void fillBars(qv::pixel::PixelBuffer& buffer, const Rect& fit) {
  const int w = buffer.width();
  const int h = buffer.height();
  fillBlack(buffer, {0, 0, w, fit.y});
  fillBlack(buffer, {0, fit.y + fit.height, w, h - fit.y - fit.height});
  fillBlack(buffer, {0, fit.y, fit.x, fit.height});
  fillBlack(buffer, {fit.x + fit.width, fit.y, w - fit.x - fit.width, fit.height});
}

Rect mappedRect(const Rect& rect, double sx, double sy, const Rect& fit) {
  const int x0 = std::max(fit.x, fit.x + static_cast<int>(std::floor(rect.x * sx)) - kFilterReach);
  const int y0 = std::max(fit.y, fit.y + static_cast<int>(std::floor(rect.y * sy)) - kFilterReach);
  const int x1 = std::min(fit.x + fit.width, fit.x + static_cast<int>(std::ceil((rect.x + rect.width) * sx)) + kFilterReach);
  const int y1 =
      std::min(fit.y + fit.height, fit.y + static_cast<int>(std::ceil((rect.y + rect.height) * sy)) + kFilterReach);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

ScaledFrameSource::ScaledFrameSource(std::unique_ptr<FrameSource> inner, FrameSourceConfiguration configuration)
    : inner_(std::move(inner)), configuration_(configuration) {}

ScaledFrameSource::~ScaledFrameSource() { stop(); }

std::optional<std::string> ScaledFrameSource::start(FrameHandler onFrame, ErrorHandler onError) {
  if (configuration_.format != qv::pixel::PixelFormat::BGRA) return std::string("scaling needs BGRA");
  try {
    pool_ = qv::pixel::PixelBufferPool::create(qv::pixel::PixelFormat::BGRA, configuration_.width,
                                               configuration_.height, configuration_.queueDepth);
  } catch (const std::exception& error) {
    return std::string("cannot make scaled frames: ") + error.what();
  }
  missedFrame_ = false;
  return inner_->start([this, onFrame = std::move(onFrame)](const Frame& frame) { deliver(frame, onFrame); },
                       std::move(onError));
}

void ScaledFrameSource::stop() { inner_->stop(); }

void ScaledFrameSource::deliver(const Frame& frame, const FrameHandler& onFrame) {
  if (!canContainFrame(frame.status) || !frame.buffer) {
    onFrame(frame);
    return;
  }
  const qv::pixel::PixelBuffer& source = *frame.buffer;
  qv::pixel::PixelBufferRef scaled = pool_->acquire();
  if (!scaled || source.format() != qv::pixel::PixelFormat::BGRA) {
    missedFrame_ = true;
    return;
  }
  const Rect fit = fittedRect(source.width(), source.height(), scaled->width(), scaled->height());
  const qv::pixel::Plane& in = source.plane(0);
  const qv::pixel::Plane& out = scaled->plane(0);
  fillBars(*scaled, fit);
  libyuv::ARGBScale(in.data, static_cast<int>(in.stride), source.width(), source.height(),
                    out.data + fit.y * out.stride + std::size_t(fit.x) * 4, static_cast<int>(out.stride), fit.width,
                    fit.height, libyuv::kFilterBilinear);

  Frame result;
  result.status = frame.status;
  result.timestampNs = frame.timestampNs;
  result.buffer = std::move(scaled);
  if (frame.changedRects && !missedFrame_) {
    const double sx = static_cast<double>(fit.width) / source.width();
    const double sy = static_cast<double>(fit.height) / source.height();
    std::vector<Rect> rects;
    for (const Rect& rect : *frame.changedRects) {
      const Rect mapped = mappedRect(rect, sx, sy, fit);
      if (mapped.width > 0 && mapped.height > 0) rects.push_back(mapped);
    }
    result.changedRects = std::move(rects);
  }
  missedFrame_ = false;
  onFrame(result);
}

}  // namespace qv::capture
