// The arrangement card on an in-memory display server, driven with QTest: dragging the virtual tile, the
// detents, the threshold, the menu-bar strip, and how light and dark palettes draw the tiles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "platform/display/memory_display_server.h"
#include "sender/views/displays/display_arrangement_card.h"
#include "tests/support/arrangement_card_model_memory.h"

namespace {

using namespace qv::display;

class ArrangementCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mainID_ = server_.addPhysicalDisplay("eDP-1", {{0, 0}, {1728, 1117}}, true);
    card_ = std::make_unique<KZDisplayArrangementCard>(model_, wallpapers_, "Studio", false,
                                                       KZDisplayArrangementCard::kDashboardCanvasHeight);
    card_->resize(640, 300);
    card_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card_.get()));
  }

  KZDisplayArrangementCanvas& canvas() { return card_->canvas(); }

  const KZArrangeableDisplayItem& tile(const std::string& id) {
    for (const auto& item : canvas().displays())
      if (item.id == id) return item;
    throw std::runtime_error("no tile " + id);
  }

  QPoint center(const std::string& id) { return canvas().tileFrame(tile(id)).center().toPoint(); }

  // Presses at `from`, moves by each step in turn and releases where the last step ended.
  void drag(QPoint from, const std::vector<QPoint>& steps, std::function<void()> beforeRelease = nullptr) {
    QTest::mousePress(&canvas(), Qt::LeftButton, {}, from);
    QPoint at = from;
    for (const QPoint& step : steps) {
      at += step;
      QMouseEvent move(QEvent::MouseMove, at, canvas().mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
      QApplication::sendEvent(&canvas(), &move);
    }
    if (beforeRelease) beforeRelease();
    QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, at);
  }

  std::optional<KZRect> draggedVirtualBounds() {
    for (const auto& item : canvas().effectiveDisplays())
      if (item.isVirtualQuorvastine) return item.bounds;
    return std::nullopt;
  }

  // A live virtual display right of the main display.
  DisplayID addLiveVirtualDisplay() {
    virtual_ = server_.createVirtualDisplay({"Studio", 5120, 2880});
    EXPECT_EQ(virtual_->applySettings({false, {{1920, 1080, 60}}}), DisplayError::none);
    model_.liveID = virtual_->displayID();
    model_.connected = true;
    canvas().reloadDisplays();
    return virtual_->displayID();
  }

  MemoryDisplayServer server_{{8192, 4096}};
  KZMemoryArrangementCardModel model_{server_};
  KZWallpaperThumbnailCache wallpapers_{nullptr};
  DisplayID mainID_ = 0;
  std::unique_ptr<VirtualDisplay> virtual_;
  std::unique_ptr<KZDisplayArrangementCard> card_;
};

TEST_F(ArrangementCardTest, ReleasingADragHandsTheSessionTheSnappedOriginLastShown) {
  const KZRect start = tile("virtual-preview").bounds;
  EXPECT_EQ(start, (KZRect{1728, 199, 1280, 720}));
  const double scale = canvas().currentTransform().scale;
  std::optional<KZRect> shown;
  std::optional<double> scaleDuringDrag;
  // Far below and left: the transform stays frozen while the tile leaves the other displays behind.
  drag(center("virtual-preview"), {{0, 5}, {-40, 30}, {-60, 40}}, [&] {
    shown = draggedVirtualBounds();
    scaleDuringDrag = canvas().currentTransform().scale;
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(*scaleDuringDrag, scale);
  ASSERT_EQ(model_.applied.size(), 1u);
  EXPECT_EQ(model_.applied[0].origin, (KZPoint{shown->x, shown->y}));
  EXPECT_EQ(model_.applied[0].size, (KZSize{1280, 720}));
  // The snapped place is whole points on an edge of the main display, not the raw pointer position.
  EXPECT_EQ(shown->y, 1117);
  // The rebuilt preview comes from the offset the model recorded, where it was dropped.
  EXPECT_EQ(tile("virtual-preview").bounds, *shown);
}

TEST_F(ArrangementCardTest, DetentsHoldWithinTheirDistanceAndShortDragsChangeNothing) {
  const double scale = canvas().currentTransform().scale;
  const QPoint from = center("virtual-preview");
  // Less than 56 points away from the centred place: held there.
  std::optional<KZRect> near;
  drag(from, {{0, int(40 * scale + 1)}}, [&] { near = draggedVirtualBounds(); });
  ASSERT_TRUE(near);
  EXPECT_EQ(near->y, 199);
  // More than 56 points away: the tile follows.
  std::optional<KZRect> far;
  drag(center("virtual-preview"), {{0, int(90 * scale + 1)}}, [&] { far = draggedVirtualBounds(); });
  ASSERT_TRUE(far);
  EXPECT_GT(far->y, 199 + 56);
  EXPECT_EQ(model_.applied.size(), 2u);

  // Under the 2-point threshold nothing is dragged and nothing is handed on.
  drag(center("virtual-preview"), {{1, 0}});
  EXPECT_EQ(model_.applied.size(), 2u);
}

TEST_F(ArrangementCardTest, DroppingTheMenuBarOnAnotherDisplayMakesItMain) {
  const DisplayID virtualID = addLiveVirtualDisplay();
  ASSERT_TRUE(canvas().menuBarDraggable());
  const QPoint strip = canvas().menuBarStripFrame()->center().toPoint();

  // Back on the main tile, and on empty canvas: nothing.
  drag(strip, {{0, 4}});
  drag(strip, {{0, 150}});
  EXPECT_TRUE(model_.mainRequests.empty());

  const QPoint onto = center("virtual") - strip;
  drag(strip, {{2, 2}, onto - QPoint(2, 2)});
  EXPECT_EQ(model_.mainRequests, std::vector<std::uint32_t>{virtualID});
  EXPECT_EQ(server_.mainDisplayID(), virtualID);
  EXPECT_TRUE(tile("virtual").isMain);
}

TEST_F(ArrangementCardTest, WithoutAConnectionTheMenuBarStaysPut) {
  addLiveVirtualDisplay();
  model_.connected = false;
  const QPoint strip = canvas().menuBarStripFrame()->center().toPoint();
  drag(strip, {{2, 2}, center("virtual") - strip});
  EXPECT_TRUE(model_.mainRequests.empty());
  EXPECT_EQ(server_.mainDisplayID(), mainID_);
}

TEST_F(ArrangementCardTest, ArrowKeysMoveTheVirtualTile) {
  addLiveVirtualDisplay();
  canvas().setFocus();
  QTest::keyClick(&canvas(), Qt::Key_Down);
  ASSERT_EQ(model_.applied.size(), 1u);
  EXPECT_GT(model_.applied[0].origin.y, 0);
  EXPECT_EQ(tile("virtual").bounds.y, model_.applied[0].origin.y);
}

// The tiles show where the displays are in both palettes: the tile colour at each tile's centre, the
// canvas colour between them.
TEST_F(ArrangementCardTest, LightAndDarkPalettesDrawTheTilesInPlace) {
  addLiveVirtualDisplay();
  for (const bool dark : {false, true}) {
    QPalette palette = card_->palette();
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(246, 246, 246));
    palette.setColor(QPalette::WindowText, dark ? QColor(240, 240, 240) : QColor(20, 20, 20));
    card_->setPalette(palette);
    const QImage shot = card_->grab().toImage();
    const QPoint offset = canvas().mapTo(card_.get(), QPoint(0, 0));
    for (const auto& item : canvas().displays()) {
      const QRectF frame = canvas().tileFrame(item);
      const QColor inside = shot.pixelColor((frame.center() + QPointF(0, -frame.height() / 5)).toPoint() + offset);
      EXPECT_GT(inside.blue(), inside.red() + 60) << item.id << (dark ? " dark" : " light");
    }
    const QColor between = shot.pixelColor(QPoint(4, canvas().height() / 2) + offset);
    EXPECT_LT(std::abs(between.blue() - between.red()), 20);
    EXPECT_EQ(between.lightness() < 128, dark);
  }
}

}  // namespace
