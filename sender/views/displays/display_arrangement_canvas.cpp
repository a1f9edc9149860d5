#include "sender/views/displays/display_arrangement_canvas.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "sender/texts/kz_ui_text.h"

namespace {

constexpr double kMinimumTileWidth = 24;
constexpr double kMinimumTileHeight = 18;

QRectF toQt(const KZRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

QColor rgb(double r, double g, double b, double alpha = 1.0) { return QColor::fromRgbF(r, g, b, alpha); }

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(alpha);
  return color;
}

QPainterPath rounded(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// Fills `frame` with `image`, keeping its aspect ratio and cropping the excess.
void paintFilled(QPainter& painter, const QImage& image, const QRectF& frame) {
  const QSizeF scaled = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(frame.center().x() - scaled.width() / 2, frame.center().y() - scaled.height() / 2,
                      scaled.width(), scaled.height());
  painter.drawImage(target, image);
}

void paintBolt(QPainter& painter, const QRectF& box) {
  const double w = box.width(), h = box.height(), x = box.x(), y = box.y();
  const QPolygonF bolt({{x + 0.62 * w, y}, {x + 0.1 * w, y + 0.58 * h}, {x + 0.45 * w, y + 0.58 * h},
                        {x + 0.35 * w, y + h}, {x + 0.9 * w, y + 0.4 * h}, {x + 0.55 * w, y + 0.4 * h}});
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPolygon(bolt);
}

}  // namespace

KZDisplayArrangementCanvas::KZDisplayArrangementCanvas(KZArrangementCardModel& model,
                                                       KZWallpaperThumbnailCache& wallpapers,
                                                       std::string receiverLabel, bool isChinese, QWidget* parent)
    : QWidget(parent),
      model_(model),
      wallpapers_(wallpapers),
      receiverLabel_(std::move(receiverLabel)),
      isChinese_(isChinese) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAccessibleName(QString::fromStdString(
      isChinese_ ? "排列显示器" : KZUIText::translate("Arrange Displays", KZUIText::current())));
  connect(&model_, &KZArrangementCardModel::connectedChanged, this, [this] { refreshAndReload(); });
  connect(&model_, &KZArrangementCardModel::streamChanged, this, [this] { reloadDisplays(); });
  connect(&model_, &KZArrangementCardModel::placementChanged, this, [this] {
    if (!draggingVirtual_) reloadDisplays();
  });
  connect(&model_, &KZArrangementCardModel::screensChanged, this, [this] {
    if (!draggingVirtual_ && !draggingMenuBar_) refreshAndReload();
  });
  connect(&wallpapers_, &KZWallpaperThumbnailCache::changed, this, qOverload<>(&QWidget::update));
}

void KZDisplayArrangementCanvas::refreshAndReload() {
  wallpapers_.refresh(model_.displays());
  reloadDisplays();
}

void KZDisplayArrangementCanvas::reloadDisplays() {
  KZArrangementTileSource source = model_.tileSource();
  source.receiverLabel = receiverLabel_;
  source.isChinese = isChinese_;
  displays_ = KZArrangementTileList::build(source);
  update();
}

std::vector<KZArrangeableDisplayItem> KZDisplayArrangementCanvas::effectiveDisplays() const {
  return KZArrangementTileList::effective(displays_, dragLiveVirtualOrigin_);
}

KZCanvasTransform KZDisplayArrangementCanvas::currentTransform() const {
  if (frozenTransform_) return *frozenTransform_;
  return KZCanvasTransform::compute(effectiveDisplays(), {double(width()), double(height())});
}

QRectF KZDisplayArrangementCanvas::tileFrame(const KZArrangeableDisplayItem& item) const {
  const QRectF mapped = toQt(currentTransform().map(item.bounds));
  const QSizeF size(std::max(mapped.width(), kMinimumTileWidth), std::max(mapped.height(), kMinimumTileHeight));
  return {mapped.center().x() - size.width() / 2, mapped.center().y() - size.height() / 2, size.width(),
          size.height()};
}

double KZDisplayArrangementCanvas::stripHeight(const QRectF& frame) const {
  return std::max(std::min(frame.height() * 0.12, 11.0), 6.0);
}

std::optional<QRectF> KZDisplayArrangementCanvas::menuBarStripFrame() const {
  const std::vector<KZArrangeableDisplayItem> drawn = effectiveDisplays();
  const KZArrangeableDisplayItem* main = mainTile(drawn);
  if (!main) return std::nullopt;
  const QRectF frame = tileFrame(*main);
  return QRectF(frame.x(), frame.y(), frame.width(), stripHeight(frame));
}

bool KZDisplayArrangementCanvas::menuBarDraggable() const {
  return model_.isConnected() && model_.liveExtendedVirtualDisplayID() != 0;
}

std::vector<KZRect> KZDisplayArrangementCanvas::anchorRects() const {
  std::vector<KZRect> anchors;
  for (const KZArrangeableDisplayItem& item : displays_) {
    if (!item.isVirtualQuorvastine) anchors.push_back(item.bounds);
  }
  return anchors;
}

const KZArrangeableDisplayItem* KZDisplayArrangementCanvas::virtualTile() const {
  for (const KZArrangeableDisplayItem& item : displays_) {
    if (item.isVirtualQuorvastine) return &item;
  }
  return nullptr;
}

const KZArrangeableDisplayItem* KZDisplayArrangementCanvas::mainTile(
    const std::vector<KZArrangeableDisplayItem>& drawn) const {
  for (const KZArrangeableDisplayItem& item : drawn) {
    if (item.isMain) return &item;
  }
  return nullptr;
}

// The dragged tile over the others, and the others over the main tile.
std::vector<KZArrangeableDisplayItem> KZDisplayArrangementCanvas::stacked(
    const std::vector<KZArrangeableDisplayItem>& drawn) const {
  const auto order = [this](const KZArrangeableDisplayItem& item) {
    if (item.isVirtualQuorvastine && draggingVirtual_) return 20;
    return item.isMain ? 5 : 10;
  };
  std::vector<KZArrangeableDisplayItem> tiles = drawn;
  std::stable_sort(tiles.begin(), tiles.end(), [&](const auto& a, const auto& b) { return order(a) < order(b); });
  return tiles;
}

void KZDisplayArrangementCanvas::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  refreshAndReload();
}

void KZDisplayArrangementCanvas::mousePressEvent(QMouseEvent* event) {
  press_ = Press::none;
  if (event->button() != Qt::LeftButton) return;
  pressPosition_ = event->position();
  if (const auto strip = menuBarStripFrame(); strip && strip->contains(pressPosition_)) {
    press_ = Press::menuBar;
    return;
  }
  const std::vector<KZArrangeableDisplayItem> tiles = stacked(effectiveDisplays());
  for (auto it = tiles.rbegin(); it != tiles.rend(); ++it) {
    if (!tileFrame(*it).contains(pressPosition_)) continue;
    if (it->isVirtualQuorvastine) press_ = Press::virtualTile;
    return;
  }
}

void KZDisplayArrangementCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPointF translation = event->position() - pressPosition_;
  const double distance = std::hypot(translation.x(), translation.y());
  switch (press_) {
    case Press::virtualTile:
      if (draggingVirtual_ || distance >= kVirtualDragThreshold) dragVirtual(translation);
      return;
    case Press::menuBar:
      if (draggingMenuBar_ || distance >= kMenuBarDragThreshold) dragMenuBar(translation);
      return;
    case Press::none: break;
  }
  const KZArrangeableDisplayItem* tile = virtualTile();
  setCursor(tile && tileFrame(*tile).contains(event->position()) ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void KZDisplayArrangementCanvas::mouseReleaseEvent(QMouseEvent*) {
  const Press press = std::exchange(press_, Press::none);
  if (press == Press::virtualTile && draggingVirtual_) endVirtualDrag();
  if (press == Press::menuBar && draggingMenuBar_) endMenuBarDrag();
}

void KZDisplayArrangementCanvas::keyPressEvent(QKeyEvent* event) {
  QPointF step;
  switch (event->key()) {
    case Qt::Key_Left: step = {-kKeyboardStep, 0}; break;
    case Qt::Key_Right: step = {kKeyboardStep, 0}; break;
    case Qt::Key_Up: step = {0, -kKeyboardStep}; break;
    case Qt::Key_Down: step = {0, kKeyboardStep}; break;
    default: QWidget::keyPressEvent(event); return;
  }
  if (!virtualTile() || draggingVirtual_ || draggingMenuBar_) return;
  dragVirtual(step);
  endVirtualDrag();
}

void KZDisplayArrangementCanvas::dragVirtual(QPointF translation) {
  const KZArrangeableDisplayItem* tile = virtualTile();
  if (!tile) return;
  if (!draggingVirtual_) {
    draggingVirtual_ = true;
    dragStartVirtualOrigin_ = {tile->bounds.x, tile->bounds.y};
    frozenTransform_ = currentTransform();
  }
  const KZPoint distance = frozenTransform_->worldDistance(translation.x(), translation.y());
  const KZPoint desired{dragStartVirtualOrigin_.x + distance.x, dragStartVirtualOrigin_.y + distance.y};
  dragLiveVirtualOrigin_ = KZDisplayArrangementMath::snapVirtualOrigin(
      desired, {tile->bounds.width, tile->bounds.height}, anchorRects(), KZArrangementTileList::kMagneticDetent);
  update();
}

void KZDisplayArrangementCanvas::endVirtualDrag() {
  if (const KZArrangeableDisplayItem* tile = virtualTile()) {
    const KZPoint origin = dragLiveVirtualOrigin_.value_or(KZPoint{tile->bounds.x, tile->bounds.y});
    model_.applyExtendedDisplayWorldOrigin(origin, {tile->bounds.width, tile->bounds.height});
  }
  draggingVirtual_ = false;
  dragLiveVirtualOrigin_.reset();
  frozenTransform_.reset();
  reloadDisplays();
}

void KZDisplayArrangementCanvas::dragMenuBar(QPointF translation) {
  if (!menuBarDraggable()) return;
  draggingMenuBar_ = true;
  menuBarDragTranslation_ = translation;
  const std::vector<KZArrangeableDisplayItem> drawn = effectiveDisplays();
  const KZArrangeableDisplayItem* main = mainTile(drawn);
  menuBarHoveredDisplayID_.reset();
  if (main) {
    const KZCanvasTransform transform = currentTransform();
    const QRectF mainRect = toQt(transform.map(main->bounds));
    const QPointF probe(mainRect.center().x() + translation.x(),
                        mainRect.top() + translation.y() + stripHeight(tileFrame(*main)) / 2);
    for (const KZArrangeableDisplayItem& item : drawn) {
      if (toQt(transform.map(item.bounds)).contains(probe)) {
        menuBarHoveredDisplayID_ = item.displayID;
        break;
      }
    }
  }
  update();
}

void KZDisplayArrangementCanvas::endMenuBarDrag() {
  const std::optional<std::uint32_t> target = menuBarHoveredDisplayID_;
  const KZArrangeableDisplayItem* main = mainTile(displays_);
  const std::uint32_t mainID = main ? main->displayID : 0;
  draggingMenuBar_ = false;
  menuBarDragTranslation_ = {};
  menuBarHoveredDisplayID_.reset();
  update();
  if (!target || *target == mainID || *target == 0) return;
  model_.setMainDisplay(*target);
  reloadDisplays();
}

bool KZDisplayArrangementCanvas::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const auto strip = menuBarStripFrame();
  if (!strip || !strip->contains(help->pos())) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  const std::string text =
      menuBarDraggable()
          ? (isChinese_ ? "拖动白色菜单栏到另一块屏幕可切换主屏"
                        : KZUIText::translate("Drag the menu bar to another display to make it Main", KZUIText::current()))
          : (isChinese_ ? "当前主屏（菜单栏所在屏幕）" : KZUIText::translate("Main Display", KZUIText::current()));
  QToolTip::showText(help->globalPos(), QString::fromStdString(text), this);
  return true;
}

void KZDisplayArrangementCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor label = palette().color(QPalette::WindowText);
  const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(withAlpha(label, 0.07), 1));
  painter.setBrush(withAlpha(label, 0.035));
  painter.drawPath(rounded(bounds, 10));

  for (const KZArrangeableDisplayItem& item : stacked(effectiveDisplays())) {
    const bool isDragged = item.isVirtualQuorvastine && draggingVirtual_;
    const bool isDropTarget = draggingMenuBar_ && menuBarHoveredDisplayID_ == item.displayID;
    paintTile(painter, item, tileFrame(item), isDragged, isDropTarget);
  }
  if (draggingMenuBar_) paintDraggedStrip(painter);
}

void KZDisplayArrangementCanvas::paintTile(QPainter& painter, const KZArrangeableDisplayItem& item,
                                           const QRectF& frame, bool isDragged, bool isDropTarget) const {
  const QPainterPath shape = rounded(frame, 5);
  // Shadow.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, isDragged ? 71 : 36));
  painter.drawPath(rounded(frame.translated(0, isDragged ? 4 : 1), 5));

  painter.save();
  painter.setClipPath(shape);
  const QImage picture = wallpapers_.thumbnail(item.displayID);
  if (!picture.isNull()) {
    paintFilled(painter, picture, frame);
  } else {
    QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
    gradient.setColorAt(0, item.isVirtualQuorvastine ? rgb(0.16, 0.56, 0.90) : rgb(0.22, 0.54, 0.84));
    gradient.setColorAt(1, item.isVirtualQuorvastine ? rgb(0.14, 0.43, 0.58) : rgb(0.18, 0.42, 0.56));
    painter.fillRect(frame, gradient);
  }
  QLinearGradient shade(QPointF(frame.left(), frame.center().y()), frame.bottomLeft());
  shade.setColorAt(0, QColor(0, 0, 0, 0));
  shade.setColorAt(1, QColor(0, 0, 0, 82));
  painter.fillRect(QRectF(frame.left(), frame.center().y(), frame.width(), frame.height() / 2), shade);

  // Label on a capsule at the bottom.
  QFont font = painter.font();
  font.setPointSizeF(9.5);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  const QString name = QString::fromStdString(item.name);
  const QFontMetricsF metrics(font);
  const double bolt = item.isVirtualQuorvastine ? 7.5 + 3 : 0;
  const double capsuleWidth = std::min(metrics.horizontalAdvance(name) + bolt + 12, frame.width() - 4);
  const double capsuleHeight = metrics.height() + 4;
  const QRectF capsule(frame.center().x() - capsuleWidth / 2, frame.bottom() - 4 - capsuleHeight, capsuleWidth,
                       capsuleHeight);
  painter.setBrush(QColor(0, 0, 0, 115));
  painter.drawRoundedRect(capsule, capsuleHeight / 2, capsuleHeight / 2);
  QRectF text = capsule.adjusted(6, 2, -6, -2);
  if (item.isVirtualQuorvastine) {
    paintBolt(painter, QRectF(text.left(), text.center().y() - 4, 6, 8));
    text.setLeft(text.left() + bolt);
  }
  painter.setPen(Qt::white);
  painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(name, Qt::ElideRight, text.width()));

  if (item.isMain && !draggingMenuBar_) {
    painter.fillRect(QRectF(frame.x(), frame.y(), frame.width(), stripHeight(frame)), QColor(255, 255, 255, 199));
  }
  painter.restore();

  // Outline.
  const QColor accent = palette().color(QPalette::Highlight);
  QPen outline;
  if (isDropTarget) {
    outline = QPen(accent, 2.2);
  } else if (isDragged) {
    outline = QPen(QColor(255, 0, 0, 230), 2.2);
  } else if (item.isVirtualQuorvastine) {
    outline = QPen(withAlpha(accent, 0.75), 1.4);
  } else {
    outline = QPen(QColor(0, 0, 0, 71), 0.8);
  }
  painter.setPen(outline);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(shape);
}

void KZDisplayArrangementCanvas::paintDraggedStrip(QPainter& painter) const {
  const auto strip = menuBarStripFrame();
  if (!strip) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 235));
  painter.drawRoundedRect(strip->translated(menuBarDragTranslation_), 2, 2);
}
