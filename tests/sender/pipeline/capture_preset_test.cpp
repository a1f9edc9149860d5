#include "sender/pipeline/capture_preset.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "sender/texts/localization_store.h"

using P = KXDisplayCapturePreset;
using Src = KXDisplayCaptureSource;

TEST(CapturePreset, RawValuesAndFixedTexts) {
  EXPECT_EQ(P::fromRawValue("native5k"), P(P::native5k));
  EXPECT_FALSE(P::fromRawValue("native5K"));
  EXPECT_FALSE(P::fromRawValue("standard"));
  EXPECT_EQ(P(P::standard1080p).description(), "1920 × 1080");
  EXPECT_EQ(P(P::native5k).description(), "5120 × 2880 @ 48");
  EXPECT_EQ(P(P::standard1080p).minimumBitRate(), 4000000);
  EXPECT_EQ(P(P::smooth1440p60).minimumBitRate(), 8666666);
  EXPECT_EQ(P(P::crisp2160p60).renderMatchedDesktopDescription(), "1920 × 1080");
}

TEST(CapturePreset, ResolvedStreamDimensions) {
  struct Case {
    P preset;
    int panelWidth, panelHeight;
    Src source;
    KXStreamDimensions expected;
  };
  const std::vector<Case> cases = {
      {P::native5k, 4480, 2520, Src::extendedDesktop, {4480, 2520}},
      {P::crisp2160p60, 5120, 2880, Src::extendedDesktop, {3840, 2160}},
      {P::standard1440p, 2559, 1439, Src::extendedDesktop, {2558, 1438}},
      {P::standard1440p, 1, 1, Src::extendedDesktop, {2, 2}},
      {P::native5k60Experimental, 6016, 3384, Src::extendedDesktop, {5120, 2880}},
      {P::standard1440p, 5120, 2880, Src::desktopMirror, {2560, 1440}},
      {P::standard1440p, 0, 2880, Src::extendedDesktop, {2560, 1440}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.preset.resolvedStreamDimensions(c.panelWidth, c.panelHeight, c.source), c.expected)
        << c.preset.rawValue() << " " << c.panelWidth << "x" << c.panelHeight;
  }
}

TEST(CapturePreset, DescriptionForASize) {
  EXPECT_EQ(P(P::standard1080p).description(KXStreamDimensions{1920, 1080}), "1920 × 1080");
  EXPECT_EQ(P(P::standard1080p).description(KXStreamDimensions{1600, 900}), "1600 × 900 @ 30");
}

TEST(CapturePreset, EnvironmentLimits) {
  ::setenv("QD", "8", 1);
  for (auto preset : P::allCases()) EXPECT_EQ(preset.queueDepth(), 8);
  ::setenv("QD", "x", 1);
  EXPECT_EQ(P(P::standard1080p).queueDepth(), 3);
  ::setenv("QD", "", 1);
  EXPECT_EQ(P(P::smooth1080p60).queueDepth(), 5);
  ::unsetenv("QD");
  ::setenv("MPVP", "-3", 1);
  EXPECT_EQ(P::maxPendingVideoPackets(), 1);
  ::setenv("MPVP", "100", 1);
  EXPECT_EQ(P::maxPendingVideoPackets(), 64);
  ::unsetenv("MPVP");
  ::setenv("MIFEF", "0", 1);
  EXPECT_EQ(P::maxInFlightEncodeFrames(), 1);
  ::unsetenv("MIFEF");
  ::setenv("QD", "65", 1);
  EXPECT_EQ(P(P::native5k).queueDepth(), 64);
  ::unsetenv("QD");
  EXPECT_EQ(P::maxPendingVideoPackets(), 2);
  EXPECT_EQ(P::maxInFlightEncodeFrames(), 2);
}

TEST(CapturePreset, LocalisedTitles) {
  for (auto preset : P::allCases()) {
    EXPECT_EQ(preset.title(KXDisplaySenderLanguage::english).find("[["), std::string::npos) << preset.rawValue();
  }
  EXPECT_EQ(P(P::crisp2160p60).title(KXDisplaySenderLanguage::german),
            KXLocalizationStore::shared().string("sender.profile.crisp", KXDisplaySenderLanguage::german));
}

TEST(CaptureTypes, RawValuesRoundTrip) {
  EXPECT_EQ(rawValue(KXDisplayCodecPreference::h264), "h264");
  EXPECT_EQ(rawValue(KZThunderboltStreamMode::crispText444), "crispText444");
  EXPECT_EQ(fromRawValue<KXDisplayCaptureSource>("extendedDesktop"), KXDisplayCaptureSource::extendedDesktop);
  EXPECT_FALSE(fromRawValue<KXDisplayCodecPreference>("HEVC"));
  EXPECT_FALSE(fromRawValue<KZThunderboltStreamMode>(""));
}

TEST(CapturePreset, VirtualDisplayModeOverride) {
  struct Case {
    P preset;
    KXReceiverPanel panel;
    Src source;
    bool matchRender;
    std::optional<KXVirtualDisplayModeSize> expected;
  };
  const KXReceiverPanel plain1080{1920, 1080, false, true};
  const KXReceiverPanel retina5k{5120, 2880, true, false};
  const KXReceiverPanel nonRetina{2560, 1440, true, true};
  const std::vector<Case> cases = {
      {P::smooth1080p60, plain1080, Src::desktopMirror, false, KXVirtualDisplayModeSize{1920, 1080, false}},
      {P::standard1080p, retina5k, Src::extendedDesktop, false, std::nullopt},
      {P::crisp2160p60, retina5k, Src::desktopMirror, true, std::nullopt},
      {P::crisp2160p60, retina5k, Src::extendedDesktop, true, KXVirtualDisplayModeSize{1920, 1080, true}},
      {P::native5k, retina5k, Src::extendedDesktop, true, KXVirtualDisplayModeSize{2560, 1440, true}},
      {P::standard1440p, nonRetina, Src::extendedDesktop, true, KXVirtualDisplayModeSize{2560, 1440, false}},
      {P::standard1440p, KXReceiverPanel{1, 1, true, false}, Src::extendedDesktop, true,
       KXVirtualDisplayModeSize{1, 1, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.preset.virtualDisplayModeOverride(c.panel, c.source, c.matchRender), c.expected)
        << c.preset.rawValue() << " " << c.panel.panelWidth;
  }
}
