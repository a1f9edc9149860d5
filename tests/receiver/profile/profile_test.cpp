#include "receiver/profile/profile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <string>

#include "receiver/texts/i18n.h"

namespace {

kx_profile_screen screen(std::uint32_t logical_w, std::uint32_t logical_h, std::uint32_t backing_w,
                         std::uint32_t backing_h, std::uint32_t panel_w = 5120, std::uint32_t panel_h = 2880) {
  kx_profile_screen s{};
  std::strcpy(s.name, "iMac");
  s.logical_width = logical_w;
  s.logical_height = logical_h;
  s.backing_width = backing_w;
  s.backing_height = backing_h;
  s.panel_width = panel_w;
  s.panel_height = panel_h;
  s.has_2x_mode = true;
  s.built_in = true;
  return s;
}

kx_profile_input input_for(const kx_profile_screen& s) {
  kx_profile_input in{};
  in.screen = s;
  kx_profile_refresh_scaling(&in.scaling, &s);
  in.capabilities = {true, true, true, true};
  in.input_monitoring_trusted = true;
  in.accessibility_trusted = false;
  in.supports_night_shift = true;
  in.supports_true_tone = false;
  in.camera_microphone_allowed = true;
  return in;
}

std::string json_of(const kx_profile_input& in) {
  char out[1024];
  EXPECT_EQ(kx_profile_build_json(out, sizeof out, &in), 0);
  return out;
}

constexpr const char* kCapabilities =
    "\"supportsHEVCDecode\":true,\"supportsHEVCSoftwareDecode\":true,\"supportsRawNV12\":true,"
    "\"inputMonitoringTrusted\":true,\"accessibilityTrusted\":false,\"supportsNightShift\":true,"
    "\"supportsTrueTone\":false,\"supportsMicRelay\":true,\"supportsCameraRelay\":true,\"supportsOwnDesktop\":"
    "true";

TEST(DisplayProfileJson, FiveKPanelAtItsNativeMode) {
  EXPECT_EQ(json_of(input_for(screen(5120, 2880, 5120, 2880))),
            std::string("{\"receiverName\":\"iMac\",\"panelWidth\":5120,\"panelHeight\":2880,\"modeWidth\":5120,"
                        "\"modeHeight\":2880,\"refreshRate\":60,\"hiDPI\":false,\"captureWidth\":5120,"
                        "\"captureHeight\":2880,") +
                kCapabilities +
                ",\"logicalWidth\":5120,\"logicalHeight\":2880,\"backingWidth\":5120,\"backingHeight\":2880,"
                "\"exactModeWidth\":2560,\"exactModeHeight\":1440}");
}

TEST(DisplayProfileJson, FiveKPanelAtTwoX) {
  EXPECT_EQ(json_of(input_for(screen(2560, 1440, 5120, 2880))),
            std::string("{\"receiverName\":\"iMac\",\"panelWidth\":5120,\"panelHeight\":2880,\"modeWidth\":2560,"
                        "\"modeHeight\":1440,\"refreshRate\":60,\"hiDPI\":true,\"captureWidth\":5120,"
                        "\"captureHeight\":2880,") +
                kCapabilities +
                ",\"logicalWidth\":2560,\"logicalHeight\":1440,\"backingWidth\":5120,\"backingHeight\":2880,"
                "\"exactModeWidth\":2560,\"exactModeHeight\":1440}");
}

TEST(DisplayProfileJson, FiveKPanelAtAScaledMode) {
  EXPECT_EQ(json_of(input_for(screen(3008, 1692, 6016, 3384))),
            std::string("{\"receiverName\":\"iMac\",\"panelWidth\":5120,\"panelHeight\":2880,\"modeWidth\":2560,"
                        "\"modeHeight\":1440,\"refreshRate\":60,\"hiDPI\":true,\"captureWidth\":5120,"
                        "\"captureHeight\":2880,") +
                kCapabilities +
                ",\"logicalWidth\":3008,\"logicalHeight\":1692,\"backingWidth\":6016,\"backingHeight\":3384,"
                "\"exactModeWidth\":2560,\"exactModeHeight\":1440}");
}

TEST(DisplayProfileJson, CapabilitiesFollowWhatIsRegistered) {
  kx_profile_input in = input_for(screen(2560, 1440, 5120, 2880));
  in.capabilities = {};
  const auto json = nlohmann::json::parse(json_of(in));
  for (const char* key : {"supportsHEVCDecode", "supportsHEVCSoftwareDecode", "supportsRawNV12", "supportsOwnDesktop"})
    EXPECT_EQ(json[key], false) << key;
  in.capabilities.raw_nv12 = true;
  EXPECT_EQ(nlohmann::json::parse(json_of(in))["supportsRawNV12"], true);
}

TEST(DisplayProfileJson, ScalingKeysOnlyWhenKnown) {
  kx_profile_input in = input_for(screen(2560, 1440, 5120, 2880));
  in.scaling = {};
  const std::string text = json_of(in);
  EXPECT_EQ(text.find("logicalWidth"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 26), "\"supportsOwnDesktop\":true}");
}

TEST(DisplayProfileJson, DisplayNameIsEscapedAndCleaned) {
  const struct {
    const char* name;
    const char* written;
  } cases[] = {
      {"Studio \"Pro\"\nDisplay", "Studio \\\"Pro\\\"Display"},  // quote escaped, newline dropped
      {"back\\slash\ttab\x7f", "back\\\\slashtab"},
      {"bad \xff\xfe byte", "bad  byte"},  // not UTF-8: dropped
      {"Écran été", "Écran été"},
  };
  for (const auto& c : cases) {
    kx_profile_input in = input_for(screen(2560, 1440, 5120, 2880));
    std::strcpy(in.screen.name, c.name);
    const std::string text = json_of(in);
    EXPECT_EQ(text.substr(0, text.find(",\"panelWidth\"")), std::string("{\"receiverName\":\"") + c.written + "\"")
        << c.name;
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
  }
}

TEST(DisplayProfileJson, LongestNamesStillFitAndStayValid) {
  for (const char fill : {'"', 'a'}) {
    kx_profile_input in =
        input_for(screen(4294967295u, 4294967295u, 4294967295u, 4294967295u, 4294967295u, 4294967295u));
    std::memset(in.screen.name, fill, sizeof in.screen.name - 1);
    in.screen.name[sizeof in.screen.name - 1] = '\0';
    const std::string text = json_of(in);
    const auto document = nlohmann::json::parse(text);
    EXPECT_EQ(document["receiverName"].get<std::string>(), std::string(fill == '"' ? 127 : 255, fill));
    EXPECT_LE(text.size(), KX_PROFILE_JSON_MAX);
  }
  kx_profile_input in = input_for(screen(2560, 1440, 5120, 2880));
  std::memset(in.screen.name, 'a', 253);  // then a three-byte character that would cross the limit
  std::strcpy(in.screen.name + 253, "\xE4\xBD\xA0");
  const auto document = nlohmann::json::parse(json_of(in));
  EXPECT_EQ(document["receiverName"].get<std::string>(), std::string(253, 'a'));
}

TEST(DisplayProfileJson, RefusesWhatCannotBeSent) {
  kx_profile_input in = input_for(screen(2560, 1440, 5120, 2880));
  char small[64] = "stale";
  EXPECT_EQ(kx_profile_build_json(small, sizeof small, &in), -1);
  EXPECT_STREQ(small, "");
  in.screen.panel_width = 0;
  char out[1024];
  EXPECT_EQ(kx_profile_build_json(out, sizeof out, &in), -1);
}

TEST(ProfileSizes, FromModeAndPanel) {
  const struct {
    std::uint32_t w, h, W, H;
    std::uint32_t mode_w, mode_h;
    bool hidpi;
  } cases[] = {
      {2560, 1440, 5120, 2880, 2560, 1440, true},   // exact half
      {3008, 1692, 5120, 2880, 2560, 1440, true},   // scaled: half the panel
      {2048, 1152, 5120, 2880, 2048, 1152, true},   // below half: the mode itself
      {5120, 2880, 5120, 2880, 5120, 2880, false},  // native
      {2560, 2880, 5120, 2880, 5120, 2880, false},  // narrower but full height: not HiDPI
      {0, 1440, 5120, 2880, 5120, 2880, false},    {2560, 0, 5120, 2880, 5120, 2880, false},
      {6016, 3384, 5120, 2880, 5120, 2880, false},  // wider than the panel
      {1919, 1079, 3839, 2159, 1919, 1079, true},   // odd panel: integer halves
      {2000, 1079, 3839, 2159, 1919, 1079, true},
  };
  for (const auto& c : cases) {
    kx_receiver_profile p;
    ASSERT_EQ(kx_profile_from_dimensions(c.w, c.h, c.W, c.H, &p), 0);
    EXPECT_EQ(p.mode_width, c.mode_w) << c.w << "x" << c.h << " on " << c.W << "x" << c.H;
    EXPECT_EQ(p.mode_height, c.mode_h) << c.w << "x" << c.h << " on " << c.W << "x" << c.H;
    EXPECT_EQ(p.hidpi, c.hidpi) << c.w << "x" << c.h << " on " << c.W << "x" << c.H;
    EXPECT_EQ(p.panel_width, c.W);
    EXPECT_EQ(p.capture_width, c.W);
    EXPECT_EQ(p.capture_height, c.H);
  }
  kx_receiver_profile p;
  EXPECT_EQ(kx_profile_from_dimensions(2560, 1440, 0, 2880, &p), -1);
  EXPECT_EQ(kx_profile_from_dimensions(2560, 1440, 5120, 0, &p), -1);
}

TEST(DesktopScaling, PrefersTwoX) {
  EXPECT_TRUE(kx_profile_panel_prefers_2x(5120, true, false));
  EXPECT_FALSE(kx_profile_panel_prefers_2x(2560, true, false));
  EXPECT_TRUE(kx_profile_panel_prefers_2x(2560, true, true));
  EXPECT_FALSE(kx_profile_panel_prefers_2x(5120, false, true));
}

TEST(DesktopScaling, FromDimensions) {
  const struct {
    std::uint32_t lw, lh, bw, bh, pw, ph;
    bool prefers_2x;
    std::uint32_t exact_w, exact_h;
    bool resampled;
  } cases[] = {
      {2560, 1440, 5120, 2880, 5120, 2880, true, 2560, 1440, false},
      {3008, 1692, 6016, 3384, 5120, 2880, true, 2560, 1440, true},
      {5120, 2880, 5120, 2880, 5120, 2880, true, 2560, 1440, false},
      {1920, 1080, 1920, 1080, 2560, 1440, false, 2560, 1440, true},  // a lower mode on an unscaled panel
      {2560, 1440, 2560, 1440, 2560, 1440, false, 2560, 1440, false},
      {1280, 720, 2560, 1440, 2560, 1440, false, 1280, 720, false},  // logical below backing: 2x
      {1600, 900, 3200, 1800, 2560, 1440, false, 1280, 720, true},
  };
  for (const auto& c : cases) {
    kx_receiver_scaling s{};
    ASSERT_EQ(kx_profile_scaling_from_dimensions(c.lw, c.lh, c.bw, c.bh, c.pw, c.ph, c.prefers_2x, &s), 0);
    EXPECT_TRUE(s.known);
    EXPECT_EQ(s.exact_width, c.exact_w) << c.lw << "x" << c.lh;
    EXPECT_EQ(s.exact_height, c.exact_h) << c.lw << "x" << c.lh;
    EXPECT_EQ(s.resampled, c.resampled) << c.lw << "x" << c.lh;
  }
  kx_receiver_scaling s{};
  EXPECT_EQ(kx_profile_scaling_from_dimensions(0, 1440, 5120, 2880, 5120, 2880, true, &s), -1);
  EXPECT_EQ(kx_profile_scaling_from_dimensions(2560, 1440, 5120, 2880, 5120, 0, true, &s), -1);
}

TEST(DesktopScaling, RefreshReportsChangesOnly) {
  kx_receiver_scaling kept{};
  const kx_profile_screen at_2x = screen(2560, 1440, 5120, 2880);
  const kx_profile_screen scaled = screen(3008, 1692, 6016, 3384);
  EXPECT_TRUE(kx_profile_refresh_scaling(&kept, &at_2x));
  EXPECT_TRUE(kept.known);
  EXPECT_FALSE(kx_profile_refresh_scaling(&kept, &at_2x));
  EXPECT_TRUE(kx_profile_refresh_scaling(&kept, &scaled));
  EXPECT_EQ(kept.logical_width, 3008u);
  EXPECT_TRUE(kept.resampled);
  EXPECT_TRUE(kx_profile_refresh_scaling(&kept, nullptr));
  EXPECT_FALSE(kept.known);
  EXPECT_EQ(kept.logical_width, 0u);
  EXPECT_FALSE(kx_profile_refresh_scaling(&kept, nullptr));
  kx_profile_screen broken = at_2x;
  broken.backing_width = 0;
  EXPECT_FALSE(kx_profile_refresh_scaling(&kept, &broken));  // still unknown
}

TEST(IdleModeText, FromTheSameSizes) {
  setenv("KX_LANG", "en", 1);
  kx_i18n_set_runtime_language("auto");
  kx_i18n_reset_loaded_state();
  char out[128];
  const kx_profile_screen scaled = screen(3008, 1692, 6016, 3384);
  kx_profile_idle_mode_text(out, sizeof out, &scaled);
  EXPECT_STREQ(out, "Ready for 2560 x 1440 HiDPI (panel 5120 x 2880)");
  const kx_profile_screen native = screen(5120, 2880, 5120, 2880);
  kx_profile_idle_mode_text(out, sizeof out, &native);
  EXPECT_STREQ(out, "Ready for 5120 x 2880 at native resolution");
  kx_profile_idle_mode_text(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "Display mode not detected yet");
  unsetenv("KX_LANG");
  kx_i18n_reset_loaded_state();
}

}  // namespace
