#include "sender/link/wire/display_profile_record.h"

#include <gtest/gtest.h>

namespace {

using Size = std::optional<std::int64_t>;

struct Sizes {
  std::int64_t panelWidth, panelHeight;
  Size logicalWidth, logicalHeight, backingWidth, backingHeight, exactModeWidth, exactModeHeight;
  bool hiDPI = false;
};

KXMonitorDisplayProfile profileWith(const Sizes& s) {
  KXMonitorDisplayProfile profile;
  profile.receiverName = "Receiver";
  profile.panelWidth = s.panelWidth;
  profile.panelHeight = s.panelHeight;
  profile.hiDPI = s.hiDPI;
  profile.logicalWidth = s.logicalWidth;
  profile.logicalHeight = s.logicalHeight;
  profile.backingWidth = s.backingWidth;
  profile.backingHeight = s.backingHeight;
  profile.exactModeWidth = s.exactModeWidth;
  profile.exactModeHeight = s.exactModeHeight;
  return profile;
}

constexpr auto none = std::nullopt;

struct NonRetinaCase {
  const char* name;
  Sizes sizes;
  bool nonRetina;
};

class PanelIsNonRetinaTest : public ::testing::TestWithParam<NonRetinaCase> {};

TEST_P(PanelIsNonRetinaTest, Decides) {
  EXPECT_EQ(profileWith(GetParam().sizes).panelIsNonRetina(), GetParam().nonRetina);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PanelIsNonRetinaTest,
    ::testing::Values(
        NonRetinaCase{"noExactModeFollowsHiDPIOff", {2560, 1440, none, none, none, none, none, none, false}, true},
        NonRetinaCase{"noExactModeFollowsHiDPIOn", {2560, 1440, none, none, none, none, none, none, true}, false},
        NonRetinaCase{"widePanel", {2561, 1440, 2561, 1440, 2561, 1440, 2561, 1440, false}, false},
        NonRetinaCase{"zeroPanel", {0, 0, none, none, none, none, none, none, false}, false},
        NonRetinaCase{"exactModeZeroFollowsHiDPI", {1920, 1080, none, none, none, none, 0, 0, false}, true},
        NonRetinaCase{"exactModeIsThePanel", {1920, 1080, 960, 540, 1920, 1080, 1920, 1080, true}, true},
        NonRetinaCase{"oneToOneMode", {2560, 1440, 2560, 1440, 2560, 1440, 1280, 720, true}, true},
        NonRetinaCase{"hiDPIMode", {2560, 1440, 1280, 720, 2560, 1440, 1280, 720, false}, false},
        NonRetinaCase{"exactModeWithoutSizes", {2560, 1440, none, none, none, none, 1280, 720, false}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScalingCase {
  const char* name;
  Sizes sizes;
  std::optional<KXReceiverPanelScaling> scaling;
};

class ResampledPanelScalingTest : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(ResampledPanelScalingTest, Derives) {
  EXPECT_EQ(profileWith(GetParam().sizes).resampledPanelScaling(), GetParam().scaling);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResampledPanelScalingTest,
    ::testing::Values(ScalingCase{"backingIsThePanel", {5120, 2880, 2560, 1440, 5120, 2880, none, none}, none},
                      ScalingCase{"hiDPIScaled",
                                  {5120, 2880, 3008, 1692, 6016, 3384, none, none},
                                  KXReceiverPanelScaling{3008, 1692, 2560, 1440}},
                      ScalingCase{"lowResolutionScaled",
                                  {2560, 1440, 1920, 1080, 1920, 1080, none, none},
                                  KXReceiverPanelScaling{1920, 1080, 2560, 1440}},
                      ScalingCase{"panelShorterThanBacking",
                                  {5120, 2700, 2560, 1440, 5120, 2880, none, none},
                                  KXReceiverPanelScaling{2560, 1440, 2560, 1350}},
                      ScalingCase{"exactModeMatchesLogical", {5120, 2700, 2560, 1440, 5120, 2880, 2560, 1440}, none},
                      ScalingCase{"exactModeGiven",
                                  {5120, 2880, 3008, 1692, 6016, 3384, 2880, 1620},
                                  KXReceiverPanelScaling{3008, 1692, 2880, 1620}},
                      ScalingCase{"noSizes", {5120, 2880, none, none, none, none, none, none}, none},
                      ScalingCase{"logicalHeightMissing", {2560, 1440, 1920, none, 1920, 1080, none, none}, none},
                      ScalingCase{"backingZero", {2560, 1440, 1920, 1080, 0, 1080, none, none}, none},
                      ScalingCase{"panelZero", {2560, 0, 1920, 1080, 1920, 1080, none, none}, none}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
