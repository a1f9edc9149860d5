#include "sender/shell/automation/intent_choices.h"

#include <gtest/gtest.h>

namespace {

using Preset = KXDisplayCapturePreset;

TEST(IntentChoices, RawValuesNamesAndMappings) {
  using namespace KZIntentChoices;
  EXPECT_EQ(KZIntentChoices::fromRawValue<KZPictureIntentChoice>("native5k60"), KZPictureIntentChoice::native5k60);
  EXPECT_EQ(KZIntentChoices::fromRawValue<KZPictureIntentChoice>("native5k60Experimental"), std::nullopt);
  EXPECT_EQ(capturePreset(KZPictureIntentChoice::native5k60), Preset::native5k60Experimental);
  EXPECT_EQ(capturePreset(KZPictureIntentChoice::uhd4k), Preset::crisp2160p60);
  EXPECT_EQ(displayName(KZPictureIntentChoice::smooth1440), "1440p · 60 Hz");
  EXPECT_EQ(rawValue(KZPictureIntentChoice::retina4_5k), "retina4_5k");

  EXPECT_EQ(KZIntentChoices::fromRawValue<KZDisplayModeIntentChoice>("mirrored"), KZDisplayModeIntentChoice::mirrored);
  EXPECT_EQ(captureSource(KZDisplayModeIntentChoice::mirrored), KXDisplayCaptureSource::desktopMirror);
  EXPECT_EQ(captureSource(KZDisplayModeIntentChoice::extended), KXDisplayCaptureSource::extendedDesktop);
  EXPECT_EQ(displayName(KZDisplayModeIntentChoice::extended), "Extended Display");

  EXPECT_EQ(KZIntentChoices::fromRawValue<KZIMacViewIntentChoice>("ownDesktop"), KZIMacViewIntentChoice::ownDesktop);
  EXPECT_EQ(KZIntentChoices::fromRawValue<KZIMacViewIntentChoice>("OwnDesktop"), std::nullopt);
  EXPECT_EQ(displayName(KZIMacViewIntentChoice::ownDesktop), "The iMac’s Own Desktop");
  for (bool now : {false, true}) {
    EXPECT_EQ(showsOwnDesktop(KZIMacViewIntentChoice::toggle, now), !now);
    EXPECT_TRUE(showsOwnDesktop(KZIMacViewIntentChoice::ownDesktop, now));
    EXPECT_FALSE(showsOwnDesktop(KZIMacViewIntentChoice::thisMac, now));
  }
}

}  // namespace
