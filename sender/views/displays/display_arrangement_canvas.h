#pragma once
// The arrangement card's canvas: the displays as scaled tiles, the virtual tile that can be dragged (or
// nudged with the arrow keys) beside the others, and the main display's menu-bar strip that can be dropped
// on another display to make it main. Main thread only.

#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "sender/views/displays/arrangement_card_model.h"
#include "sender/views/displays/canvas_transform.h"
#include "sender/views/displays/wallpaper_thumbnail_cache.h"

class KZDisplayArrangementCanvas : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kVirtualDragThreshold = 2;
  static constexpr double kMenuBarDragThreshold = 3;
  // Canvas points one arrow key press moves the virtual tile.
  static constexpr double kKeyboardStep = 8;

  // The model and the cache must outlive the canvas.
  KZDisplayArrangementCanvas(KZArrangementCardModel& model, KZWallpaperThumbnailCache& wallpapers,
                             std::string receiverLabel, bool isChinese, QWidget* parent = nullptr);

  void reloadDisplays();
  const std::vector<KZArrangeableDisplayItem>& displays() const { return displays_; }
  std::vector<KZArrangeableDisplayItem> effectiveDisplays() const;
  KZCanvasTransform currentTransform() const;
  // Where a tile is laid out on the canvas: its mapped bounds, at least 24 × 18, about the same centre.
  QRectF tileFrame(const KZArrangeableDisplayItem& item) const;
  // The main tile's menu-bar strip where it rests.
  std::optional<QRectF> menuBarStripFrame() const;
  bool menuBarDraggable() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  enum class Press { none, virtualTile, menuBar };

  void refreshAndReload();
  std::vector<KZRect> anchorRects() const;
  const KZArrangeableDisplayItem* virtualTile() const;
  const KZArrangeableDisplayItem* mainTile(const std::vector<KZArrangeableDisplayItem>& drawn) const;
  // The drawn tiles back to front.
  std::vector<KZArrangeableDisplayItem> stacked(const std::vector<KZArrangeableDisplayItem>& drawn) const;
  double stripHeight(const QRectF& frame) const;
  void dragVirtual(QPointF translation);
  void endVirtualDrag();
  void dragMenuBar(QPointF translation);
  void endMenuBarDrag();
  void paintTile(QPainter& painter, const KZArrangeableDisplayItem& item, const QRectF& frame, bool isDragged,
                 bool isDropTarget) const;
  void paintDraggedStrip(QPainter& painter) const;

  KZArrangementCardModel& model_;
  KZWallpaperThumbnailCache& wallpapers_;
  std::string receiverLabel_;
  bool isChinese_;
  bool shownOnce_ = false;

  std::vector<KZArrangeableDisplayItem> displays_;
  bool draggingVirtual_ = false;
  KZPoint dragStartVirtualOrigin_;
  std::optional<KZPoint> dragLiveVirtualOrigin_;
  std::optional<KZCanvasTransform> frozenTransform_;
  bool draggingMenuBar_ = false;
  QPointF menuBarDragTranslation_;
  std::optional<std::uint32_t> menuBarHoveredDisplayID_;

  Press press_ = Press::none;
  QPointF pressPosition_;
};
