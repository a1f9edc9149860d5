// The pure parts of display management, by the worked examples: arrangement geometry, the mode ladder,
// identities and the fallback display.
#include <gtest/gtest.h>

#include "sender/display/display_arrangement_math.h"
#include "sender/display/virtual_display_fallback_policy.h"
#include "sender/display/virtual_display_identity.h"
#include "sender/display/virtual_display_mode_ladder.h"

namespace {

using Placement = KZDisplayRelativePlacement;
namespace arrangement = KZDisplayArrangementMath;

const KZRect kMain{0, 0, 1728, 1117};
const KZSize kVirtual{2560, 1440};

TEST(ArrangementMathTest, OverlapCountsOnlyMoreThanSixteenSquarePoints) {
  EXPECT_FALSE(arrangement::isOverlappingMainDisplay({1724, 1113}, {100, 100}, kMain));     // 4 × 4
  EXPECT_TRUE(arrangement::isOverlappingMainDisplay({1724, 1112.99}, {100, 100}, kMain));  // 4 × 4.01
  EXPECT_TRUE(arrangement::isOverlappingMainDisplay({1728, 0}, {0, 1080}, kMain));         // degenerate
  EXPECT_FALSE(arrangement::isOverlappingMainDisplay({1728, 0}, kVirtual, kMain));          // shares an edge
}

TEST(ArrangementMathTest, InferredSideFavoursTheHorizontalSides) {
  EXPECT_EQ(arrangement::inferredPlacement({0, 0, 1728, 1117}, kMain), Placement::right);
  EXPECT_EQ(arrangement::inferredPlacement({1728, 1117, 1728, 1117}, kMain), Placement::right);  // equal offsets
  EXPECT_EQ(arrangement::inferredPlacement({-1728, -1117, 1728, 1117}, kMain), Placement::left);
  EXPECT_EQ(arrangement::inferredPlacement({0, -1440, 2560, 1440}, kMain), Placement::top);
  EXPECT_EQ(arrangement::inferredPlacement({0, 1117, 2560, 1440}, kMain), Placement::bottom);
}

TEST(ArrangementMathTest, OriginsTouchTheEdgeAndAreCentredAlongIt) {
  const struct {
    Placement side;
    KZIntegerOrigin origin;
  } cases[] = {{Placement::right, {1728, -162}},
               {Placement::top, {-416, -1440}},
               {Placement::left, {-2560, -162}},
               {Placement::bottom, {-416, 1117}}};
  for (const auto& c : cases) {
    EXPECT_EQ(arrangement::origin(c.side, kMain, kVirtual), c.origin) << rawValue(c.side);
    EXPECT_EQ(displayRelativePlacementFromRawValue(rawValue(c.side)), c.side);
  }
  EXPECT_EQ(arrangement::origin(Placement::right, kMain, {0, 0}), (KZIntegerOrigin{1728, 558}));
  EXPECT_EQ(displayRelativePlacementFromRawValue("Right"), std::nullopt);
}

TEST(ArrangementMathTest, SnapsToTheNearestFreeSide) {
  const struct {
    KZPoint desired;
    std::vector<KZRect> anchors;
    KZPoint snapped;
  } cases[] = {
      {{1800, -140}, {kMain}, {1728, -162}},
      {{1800, -400}, {kMain}, {1728, -400}},
      {{1800, 5000}, {kMain}, {1648, 1117}},
      {{1800, -140}, {kMain, {1728, 0, 1920, 1080}}, {1800, 1080}},
      {{10.4, -3.6}, {}, {10, -4}},
      {{10.4, -3.6}, {{0, 0, 0, 100}}, {10, -4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arrangement::snapVirtualOrigin(c.desired, kVirtual, c.anchors, 56), c.snapped)
        << c.desired.x << "," << c.desired.y;
  }
}

TEST(ArrangementMathTest, RoundsHalvesAwayFromZeroAndClampsToThirtyTwoBits) {
  EXPECT_EQ(arrangement::roundedCoordinate(2.5), 3);
  EXPECT_EQ(arrangement::roundedCoordinate(-2.5), -3);
  EXPECT_EQ(arrangement::roundedCoordinate(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(arrangement::origin(Placement::right, {1e12, 0, 10, 10}, {10, 10}).x,
            std::numeric_limits<std::int32_t>::max());
}

TEST(ModeLadderTest, OffersTheLadderSizesThatFitThePanelTwice) {
  using Size = KXVirtualDisplayModeSize;
  const auto sizes = [](const std::vector<Size>& modes) {
    std::vector<std::pair<int, int>> result;
    for (const Size& m : modes) result.emplace_back(m.width, m.height);
    return result;
  };
  using Pairs = std::vector<std::pair<int, int>>;
  EXPECT_EQ(sizes(KXVirtualDisplayModeLadder::modes({2560, 1440, true}, 5120, 2880)),
            (Pairs{{2560, 1440}, {1920, 1080}, {2048, 1152}, {2240, 1260}, {2304, 1296}}));
  EXPECT_EQ(sizes(KXVirtualDisplayModeLadder::modes({2240, 1260, true}, 4480, 2520)),
            (Pairs{{2240, 1260}, {1920, 1080}, {2048, 1152}}));
  EXPECT_EQ(sizes(KXVirtualDisplayModeLadder::modes({2048, 1152, true}, 4096, 2304)),
            (Pairs{{2048, 1152}, {1920, 1080}}));
  EXPECT_EQ(KXVirtualDisplayModeLadder::modes({1920, 1080, false}, 5120, 2880), (std::vector<Size>{{1920, 1080, false}}));
  EXPECT_EQ(KXVirtualDisplayModeLadder::modes({1920, 1080, true}, 0, 2880).size(), 1u);
  for (const Size& mode : KXVirtualDisplayModeLadder::modes({2560, 1440, true}, 5120, 2880)) EXPECT_TRUE(mode.isHiDPI);
}

TEST(VirtualDisplayIdentityTest, ExtendedIdentitiesFollowTheReceiverKeyAndMirrorIsFixed) {
  EXPECT_EQ(KXVirtualDisplayIdentity::djb2(""), 5381u);
  EXPECT_EQ(KXVirtualDisplayIdentity::djb2("a"), 5381u * 33 + 'a');
  const std::string key = "receiver:ABC|5120x2880";
  const std::uint32_t h = KXVirtualDisplayIdentity::djb2(key);
  const KXVirtualDisplayIdentity extended =
      KXVirtualDisplayIdentity::forSource(KXDisplayCaptureSource::extendedDesktop, key);
  EXPECT_EQ(extended, (KXVirtualDisplayIdentity{0x6001u | (h & 0xFE), 0x20270100u | (h & 0x7FFFE), "Quorvastine"}));
  EXPECT_EQ(extended.productID % 2, 1u);
  EXPECT_NE(KXVirtualDisplayIdentity::forSource(KXDisplayCaptureSource::extendedDesktop, "receiver:ABC|4096x2304"),
            extended);
  EXPECT_EQ(KXVirtualDisplayIdentity::forSource(KXDisplayCaptureSource::desktopMirror, key),
            (KXVirtualDisplayIdentity{0x5000, 0x2026, "Quorvastine Mirror"}));
}

TEST(FallbackPolicyTest, PrefersTheOnlineMainDisplay) {
  using KXVirtualDisplayFallbackPolicy::fallbackDisplayID;
  EXPECT_EQ(fallbackDisplayID(0, {0, 5, 7}), 5u);
  EXPECT_EQ(fallbackDisplayID(3, {5, 3}), 3u);
  EXPECT_EQ(fallbackDisplayID(9, {5}), 5u);
  EXPECT_EQ(fallbackDisplayID(9, {0}), std::nullopt);
  EXPECT_EQ(fallbackDisplayID(0, {}), std::nullopt);
}

}  // namespace
