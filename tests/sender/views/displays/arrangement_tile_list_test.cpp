// The card's tiles for given display sets, the preview before the virtual display exists, and the fit of
// the displays into the canvas.
#include <gtest/gtest.h>

#include "sender/views/displays/arrangement_tile_list.h"
#include "sender/views/displays/canvas_transform.h"

namespace {

using qv::display::DisplayInfo;
namespace Tiles = KZArrangementTileList;

DisplayInfo display(std::uint32_t id, std::string name, qv::display::Rect bounds, std::uint32_t mirrorOf = 0) {
  DisplayInfo info;
  info.id = id;
  info.name = std::move(name);
  info.bounds = bounds;
  info.mirrorOf = mirrorOf;
  return info;
}

KZArrangementTileSource withMain(std::vector<DisplayInfo> displays = {display(1, "eDP-1", {{0, 0}, {1728, 1117}})}) {
  KZArrangementTileSource source;
  source.displays = std::move(displays);
  source.mainDisplayID = 1;
  source.preset = KXDisplayCapturePreset::standard1080p;
  source.receiverLabel = "office-imac.local ";
  return source;
}

TEST(ArrangementTileList, PreviewIsPlacedByTheOffsetOrTheSideAndSnapped) {
  struct Case {
    const char* what;
    KZArrangementTileSource source;
    KZRect expected;
  };
  KZArrangementTileSource byOffset = withMain();
  byOffset.offset = KZDisplayOffset{100, -900};
  KZArrangementTileSource noDisplays = withMain({});
  KZArrangementTileSource degenerateMain = withMain({display(1, "eDP-1", {{0, 0}, {0, 1117}})});
  KZArrangementTileSource bigPreset = withMain();
  bigPreset.preset = KXDisplayCapturePreset::native5k;
  bigPreset.placement = KZDisplayRelativePlacement::left;
  const std::vector<Case> cases = {
      {"side", withMain(), {1728, 199, 1280, 720}},
      {"offset snapped onto the top edge", byOffset, {100, -720, 1280, 720}},
      {"no display: the fallback main bounds anchor", noDisplays, {1728, 199, 1280, 720}},
      {"degenerate main: the fallback main bounds", degenerateMain, {1728, 199, 1280, 720}},
      {"left, 5K", bigPreset, {-2560, -162, 2560, 1440}},
  };
  for (const Case& c : cases) {
    const auto tiles = Tiles::build(c.source);
    ASSERT_FALSE(tiles.empty()) << c.what;
    const KZArrangeableDisplayItem& preview = tiles.back();
    EXPECT_EQ(preview, (KZArrangeableDisplayItem{"virtual-preview", 0, "office-imac", c.expected, false, true}))
        << c.what;
  }
}

TEST(ArrangementTileList, TilesForDisplaySets) {
  const std::vector<DisplayInfo> displays = {
      display(1, "eDP-1", {{0, 0}, {1728, 1117}}),       display(2, "", {{1728, 0}, {1920, 1080}}),
      display(3, "HDMI-1", {{0, 0}, {1728, 1117}}, 1),   display(4, "DP-2", {{-1920, 0}, {1920, 1080}}),
      display(7, "Quorvastine", {{3648, 0}, {2560, 1440}}),
  };
  KZArrangementTileSource live = withMain(displays);
  live.liveVirtualDisplayID = 7;
  live.receiverLabel = "Looking for receivers…";
  const auto tiles = Tiles::build(live);
  const std::vector<KZArrangeableDisplayItem> expected = {
      {"display-1", 1, "Built-in", {0, 0, 1728, 1117}, true, false},
      {"display-2", 2, "Display", {1728, 0, 1920, 1080}, false, false},
      {"display-4", 4, "DP-2", {-1920, 0, 1920, 1080}, false, false},
      {"virtual", 7, "iMac", {3648, 0, 2560, 1440}, false, true},
  };
  EXPECT_EQ(tiles, expected);

  // A live display that mirrors another gives no tile: the preview stands in for it.
  std::vector<DisplayInfo> mirrored = displays;
  mirrored.back().mirrorOf = 1;
  live.displays = mirrored;
  const auto withPreview = Tiles::build(live);
  EXPECT_EQ(withPreview.back().id, "virtual-preview");
  EXPECT_EQ(withPreview.size(), 4u);
}

TEST(ArrangementTileList, DraggingMovesOnlyTheVirtualTile) {
  const auto tiles = Tiles::build(withMain());
  EXPECT_EQ(Tiles::effective(tiles, std::nullopt), tiles);
  const auto moved = Tiles::effective(tiles, KZPoint{-500, 1117});
  EXPECT_EQ(moved.front(), tiles.front());
  EXPECT_EQ(moved.back().bounds, (KZRect{-500, 1117, 1280, 720}));
}

TEST(ArrangementTileList, PreviewSizesAndLabels) {
  EXPECT_EQ(Tiles::previewSize(KXDisplayCapturePreset::smooth1080p60), (KZSize{1280, 720}));
  EXPECT_EQ(Tiles::previewSize(KXDisplayCapturePreset::smooth1800p60), (KZSize{1600, 900}));
  EXPECT_EQ(Tiles::previewSize(KXDisplayCapturePreset::retina4_5k60), (KZSize{2240, 1260}));
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"office-imac.local ", "office-imac"}, {"  ", "iMac"}, {"Looking…", "iMac"},
      {"正在搜索接收端", "iMac"},            {"a.local.local", "a"}, {"Studio", "Studio"}};
  for (const auto& [label, cleaned] : labels) EXPECT_EQ(Tiles::cleanedReceiverLabel(label), cleaned) << label;
}

TEST(CanvasTransform, FitsTheDisplaysWithMargins) {
  const KZCanvasTransform none = KZCanvasTransform::compute({}, {600, 196});
  EXPECT_EQ(none.scale, 0.05);
  EXPECT_EQ(none.worldCenter, (KZPoint{0, 0}));
  EXPECT_EQ(none.viewCenter, (KZPoint{300, 98}));
  const std::vector<KZArrangeableDisplayItem> one = {{"display-1", 1, "", {0, 0, 1728, 1117}, true, false}};
  EXPECT_EQ(KZCanvasTransform::compute(one, {10, 196}).scale, 0.05);

  const KZCanvasTransform fit = KZCanvasTransform::compute(one, {600, 196});
  EXPECT_NEAR(fit.scale, 180 / 1742.52, 1e-9);
  EXPECT_EQ(fit.worldCenter, (KZPoint{864, 558.5}));
  EXPECT_EQ(fit.map(KZPoint{864, 558.5}), (KZPoint{300, 98}));
  EXPECT_NEAR(fit.worldDistance(fit.scale * 10, 0).x, 10, 1e-9);

  const std::vector<KZArrangeableDisplayItem> tiny = {{"display-1", 1, "", {0, 0, 2, 2}, true, false}};
  EXPECT_EQ(KZCanvasTransform::compute(tiny, {6000, 6000}).scale, 0.14);
}

}  // namespace
