#include "sender/views/statusmenu/menu_bar_icon_styler.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// The ease-in-ease-out timing curve, a cubic Bézier through (0.42, 0) and (0.58, 1): y for a given x.
double easeInOut(double x) {
  const auto bezier = [](double t, double p1, double p2) {
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  double low = 0, high = 1, t = x;
  for (int i = 0; i < 40; ++i) {
    t = (low + high) / 2;
    if (bezier(t, 0.42, 0.58) < x) low = t; else high = t;
  }
  return bezier(t, 0, 1);
}

// The theme's display symbol, else a monitor drawn here.
QImage symbolImage() {
  const int size = KZMenuBarIconStyler::kSymbolSize;
  const QIcon theme = QIcon::fromTheme(QStringLiteral("video-display"));
  if (!theme.isNull()) {
    QImage image = theme.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.size() == QSize(size, size)) return image;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1.6));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(2, 3, 16, 11), 1.5, 1.5);
  painter.drawLine(QPointF(10, 14), QPointF(10, 17));
  painter.drawLine(QPointF(6.5, 17.2), QPointF(13.5, 17.2));
  return image;
}

}  // namespace

KZMenuBarIconStyler::KZMenuBarIconStyler(Sink sink, qv::dispatch::Scheduler& scheduler,
                                         std::function<bool()> reduceMotion)
    : sink_(std::move(sink)), scheduler_(scheduler), reduceMotion_(std::move(reduceMotion)) {}

KZMenuBarIconStyler::~KZMenuBarIconStyler() { stopPulse(); }

void KZMenuBarIconStyler::apply(KZMenuBarIconState state, bool force) {
  if (!force && state_ == state) return;
  state_ = state;
  stopPulse();
  switch (state) {
    case KZMenuBarIconState::idle:
      sink_(paint(kIdleOpacity, false));
      return;
    case KZMenuBarIconState::connected:
      sink_(paint(1.0, true));
      return;
    case KZMenuBarIconState::connecting:
      sink_(paint(1.0, false));
      if (isPaused || reduceMotion_()) return;
      pulseStart_ = scheduler_.clock().now();
      scheduleFrame();
      return;
  }
}

void KZMenuBarIconStyler::stopPulse() {
  if (frameTask_) scheduler_.cancel(*frameTask_);
  frameTask_.reset();
}

void KZMenuBarIconStyler::scheduleFrame() {
  frameTask_ = scheduler_.schedule(kPulseFrameInterval, [this] {
    frameTask_.reset();
    showFrame();
  });
}

void KZMenuBarIconStyler::showFrame() {
  const double seconds = std::chrono::duration<double>(scheduler_.clock().now() - pulseStart_).count();
  sink_(paint(pulseOpacity(seconds), false));
  scheduleFrame();
}

double KZMenuBarIconStyler::pulseOpacity(double seconds) {
  const double cycle = std::fmod(std::max(seconds, 0.0), 2 * kPulseLegSeconds) / kPulseLegSeconds;
  const double progress = cycle <= 1 ? cycle : 2 - cycle;
  return 1.0 - (1.0 - kPulseLowOpacity) * easeInOut(progress);
}

QImage KZMenuBarIconStyler::paint(double opacity, bool dot) {
  static const QImage symbol = symbolImage();
  QImage canvas(kCanvasSize, kCanvasSize, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  const double origin = (kCanvasSize - kSymbolSize) / 2.0;
  painter.setOpacity(opacity);
  painter.drawImage(QPointF(origin, origin), symbol);
  if (dot) {
    painter.setOpacity(1.0);
    const double centre = kCanvasSize / 2.0 + kSymbolSize / 2.0 - 1;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(52, 199, 89));
    painter.drawEllipse(QPointF(centre, centre), kDotSize / 2.0, kDotSize / 2.0);
  }
  return canvas;
}
