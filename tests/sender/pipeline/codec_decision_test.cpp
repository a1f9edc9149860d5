#include "sender/pipeline/codec_decision.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using P = KXDisplayCapturePreset;
using Pref = KXDisplayCodecPreference;

namespace {

constexpr KXDisplayCodecDecision avc{kKXCodecTypeH264, false};
constexpr KXDisplayCodecDecision avcFallback{kKXCodecTypeH264, true};
constexpr KXDisplayCodecDecision hvc{kKXCodecTypeHEVC, false};
constexpr KXDisplayCodecDecision hvcFallback{kKXCodecTypeHEVC, true};

}  // namespace

TEST(CodecDecision, Table) {
  struct Case {
    const char* name;
    P preset;
    Pref preference;
    bool h264, hevc;
    std::optional<KXReceiverHEVCSupport> profile;
    KXReceiverHEVCSupport hints;
    std::optional<KXDisplayCodecDecision> expected;
  };
  const KXReceiverHEVCSupport hardware{true, true};
  const KXReceiverHEVCSupport none{false, false};
  const KXReceiverHEVCSupport softwareOnly{false, true};
  const std::vector<Case> cases = {
      {"h264 wanted, only hevc usable", P::crisp2160p60, Pref::h264, false, true, hardware, {}, hvcFallback},
      {"h264 wanted and present", P::standard1080p, Pref::h264, true, true, hardware, {}, avc},
      {"automatic large, no hevc decode", P::crisp2160p60, Pref::automatic, true, true, none, {}, avcFallback},
      {"automatic small, no hevc decode", P::smooth1440p60, Pref::automatic, true, true, none, {}, avc},
      {"automatic small, hevc decode", P::standard1080p, Pref::automatic, true, true, hardware, {}, hvc},
      {"automatic smooth1800p60 is small", P::smooth1800p60, Pref::automatic, true, false, hardware, {}, avc},
      {"hevc wanted, usable", P::standard1080p, Pref::hevc, true, true, hardware, {}, hvc},
      {"hevc wanted, h264 only", P::standard1080p, Pref::hevc, true, false, hardware, {}, avcFallback},
      {"no encoders", P::native5k, Pref::automatic, false, false, hardware, {}, std::nullopt},
      {"software decode only, h264 pref", P::standard1080p, Pref::h264, false, true, softwareOnly, {}, hvcFallback},
      {"software decode only, automatic", P::native5k, Pref::automatic, false, true, softwareOnly, {}, hvcFallback},
      {"software decode only, hevc", P::standard1440p, Pref::hevc, false, true, softwareOnly, {}, hvcFallback},
      {"profile without hw field uses hint", P::standard1080p, Pref::automatic, true, true,
       KXReceiverHEVCSupport{std::nullopt, false}, KXReceiverHEVCSupport{true, false}, hvc},
      {"profile without sw field is no", P::standard1080p, Pref::automatic, false, true,
       KXReceiverHEVCSupport{false, std::nullopt}, KXReceiverHEVCSupport{false, true}, std::nullopt},
      {"no profile uses both hints", P::standard1080p, Pref::automatic, false, true, std::nullopt, softwareOnly,
       hvcFallback},
  };
  for (const auto& c : cases) {
    KXHardwareEncoderProbe probe([&](std::uint32_t codec, int, int) {
      return codec == kKXCodecTypeH264 ? c.h264 : c.hevc;
    });
    EXPECT_EQ(resolvedCodecDecision(c.preset, c.preference, c.profile, c.hints, probe), c.expected) << c.name;
  }
}

TEST(CodecDecision, ProbesOncePerCodecAndPresetSize) {
  std::map<std::string, int> calls;
  KXHardwareEncoderProbe probe([&](std::uint32_t codec, int width, int height) {
    calls[KXHardwareEncoderProbe::cacheKey(codec, width, height)] += 1;
    return codec == kKXCodecTypeH264;
  });
  const KXReceiverHEVCSupport hints{};
  for (int i = 0; i < 2; ++i) {
    resolvedCodecDecision(P::standard1080p, Pref::automatic, std::nullopt, hints, probe);
    resolvedCodecDecision(P::smooth1080p60, Pref::hevc, std::nullopt, hints, probe);
    resolvedCodecDecision(P::native5k60Experimental, Pref::h264, std::nullopt, hints, probe);
  }
  const std::map<std::string, int> expected = {{"1635148593-1920x1080", 1},
                                               {"1752589105-1920x1080", 1},
                                               {"1635148593-5120x2880", 1},
                                               {"1752589105-5120x2880", 1}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(probe.cachedHardwareEncoderSupport().at("1635148593-1920x1080"), true);
  EXPECT_EQ(probe.cachedHardwareEncoderSupport().at("1752589105-5120x2880"), false);
}
