#include "platform/codec/video_encoder.h"

#include <map>
#include <mutex>
#include <tuple>

#include "platform/codec/encoder_context.h"
#include "platform/codec/ffmpeg_video_encoder.h"
#include "platform/log/log.h"

namespace qv::codec {
namespace {

using ChoiceKey = std::tuple<VideoCodec, int, int>;

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.platform", "codec");
  return instance;
}

const char* codecText(VideoCodec codec) { return codec == VideoCodec::h264 ? "H.264" : "HEVC"; }

std::string sizeText(const EncoderSettings& settings) {
  return std::to_string(settings.width) + "x" + std::to_string(settings.height);
}

// Hardware first; the first kind that opens is remembered for this codec and size.
std::unique_ptr<OpenedEncoder> probe(const EncoderSettings& settings, EncoderKind* chosen, std::string* error) {
  std::string hardwareError;
  if (auto opened = openEncoder(EncoderKind::vaapi, settings, &hardwareError)) {
    *chosen = EncoderKind::vaapi;
    logger().notice(std::string(codecText(settings.codec)) + " " + sizeText(settings) + ": using " +
                    encoderName(EncoderKind::vaapi, settings.codec));
    return opened;
  }
  auto opened = openEncoder(EncoderKind::software, settings, error);
  if (!opened) return nullptr;
  *chosen = EncoderKind::software;
  logger().notice(std::string(codecText(settings.codec)) + " " + sizeText(settings) + ": using " +
                  encoderName(EncoderKind::software, settings.codec) + " (" +
                  encoderName(EncoderKind::vaapi, settings.codec) + ": " + hardwareError + ")");
  return opened;
}

}  // namespace

std::unique_ptr<VideoEncoder> createVideoEncoder(const EncoderSettings& settings, VideoEncoder::OutputHandler onOutput,
                                                 std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (settings.width < 2 || settings.height < 2 || settings.width % 2 != 0 || settings.height % 2 != 0 ||
      settings.width > qv::pixel::kMaxSide || settings.height > qv::pixel::kMaxSide || settings.frameRate <= 0 ||
      settings.averageBitRate <= 0 || !onOutput) {
    *error = "unsupported encoder settings";
    return nullptr;
  }
  static std::mutex mutex;
  static std::map<ChoiceKey, EncoderKind> choices;
  std::unique_lock lock(mutex);
  const ChoiceKey key{settings.codec, settings.width, settings.height};
  std::unique_ptr<OpenedEncoder> opened;
  if (auto known = choices.find(key); known != choices.end()) {
    lock.unlock();
    opened = openEncoder(known->second, settings, error);
  } else {
    EncoderKind chosen = EncoderKind::software;
    opened = probe(settings, &chosen, error);
    if (opened) choices.emplace(key, chosen);
  }
  if (!opened) {
    logger().error(std::string(codecText(settings.codec)) + " " + sizeText(settings) + ": no encoder: " + *error);
    return nullptr;
  }
  return std::make_unique<FfmpegVideoEncoder>(settings, std::move(opened), std::move(onOutput));
}

}  // namespace qv::codec
