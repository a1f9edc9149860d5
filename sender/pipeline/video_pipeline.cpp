#include "video_pipeline.h"

#include <algorithm>
#include <cstring>

#include "platform/frametrace/frame_trace.h"
#include "platform/log/log.h"
#include "sender/link/wire/monitor_protocol.h"
#include "sender/pipeline/hardware_encoder_probe.h"
#include "sender/pipeline/video_packets.h"
#include "sender/pipeline/video_queue_budget.h"

namespace {

constexpr double kRateCheckIntervalSeconds = 1.0;
constexpr double kEncoderQuality = 0.85;

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.sender", "video");
  return instance;
}

qv::codec::EncoderSettings encoderSettings(const KXVideoPipelineConfiguration& config) {
  const KXDisplayCapturePreset preset = config.preset;
  qv::codec::EncoderSettings settings;
  settings.codec = config.codecType == kKXCodecTypeHEVC ? qv::codec::VideoCodec::hevc : qv::codec::VideoCodec::h264;
  settings.width = config.streamDimensions.width;
  settings.height = config.streamDimensions.height;
  settings.frameRate = preset.frameRate();
  settings.keyFrameInterval = preset.keyFrameInterval();
  settings.keyFrameIntervalSeconds = preset.keyFrameIntervalDuration();
  settings.averageBitRate = preset.averageBitRate();
  if (preset == KXDisplayCapturePreset::native5k60Experimental) {
    const std::int64_t rate = preset.averageBitRate();
    settings.peakBytesPerSecond = (rate + rate / 2) >> 3;
  }
  // ultrafast keeps text above 50 dB at every preset's rate and encodes a 1080p frame in about half the
  // time of superfast (bench_x264_presets), so no preset trades speed for size.
  settings.prioritizeSpeed = true;
  settings.quality = kEncoderQuality;
  return settings;
}

}  // namespace

std::shared_ptr<KXVideoPipeline> KXVideoPipeline::create(KXVideoPipelineConfiguration configuration) {
  return std::shared_ptr<KXVideoPipeline>(new KXVideoPipeline(std::move(configuration)));
}

KXVideoPipeline::KXVideoPipeline(KXVideoPipelineConfiguration configuration)
    : config_(std::move(configuration)),
      packetLimit_(KXDisplayCapturePreset::maxPendingVideoPackets()),
      encodeLimit_(KXDisplayCapturePreset::maxInFlightEncodeFrames()),
      frameRatePacer_(KXFrameRatePacer::forFrameRate(config_.preset.frameRate())),
      tileDeltaEncoder_(config_.tileThreads),
      bitrateController_(KZAdaptiveBitrateController::starting(config_.preset.minimumBitRate(),
                                                               config_.preset.averageBitRate())),
      ackSent_(config_.ackSent),
      captureHealth_(KXCaptureHealth::created(config_.clock->uptimeSeconds())) {}

KXVideoPipeline::~KXVideoPipeline() { teardownEncoder(); }

bool KXVideoPipeline::start() {
  if (!config_.usesRawNV12 && !config_.usesCrispTileDelta) {
    setupEncoder();
    running_ = encoder_ != nullptr;
  } else {
    running_ = true;
  }
  return running_;
}

void KXVideoPipeline::stop() {
  running_ = false;
  teardownEncoder();
}

void KXVideoPipeline::setupEncoder() {
  teardownEncoder();
  std::weak_ptr<KXVideoPipeline> weak = weak_from_this();
  auto runOnQueue = config_.runOnQueue;
  // The encoder's thread only hops to the queue; it never holds the pipeline.
  auto onOutput = [weak, runOnQueue](qv::codec::EncodeOutput output) {
    if (output.frame) qv::frametrace::mark("encoded", output.frame->presentationTimeNs);
    runOnQueue([weak, output = std::move(output)] {
      if (auto self = weak.lock()) self->handleEncoderOutput(output);
    });
  };
  std::string error;
  encoder_ = config_.createEncoder ? config_.createEncoder(encoderSettings(config_), onOutput, &error) : nullptr;
}

void KXVideoPipeline::teardownEncoder() {
  if (!encoder_) return;
  encoder_->flush();
  encoder_.reset();
}

void KXVideoPipeline::encode(const qv::capture::Frame& frame) {
  if (!running_ || !qv::capture::canContainFrame(frame.status) || !frame.buffer) return;
  const double now = config_.clock->uptimeSeconds();
  capturedFrames_ += 1;
  {
    std::lock_guard guard(lock_);
    captureHealth_.recordFrame(now);
  }
  if (config_.usesCrispTileDelta) changedSinceTileFrame_.add(frame.changedRects);
  if (!frameRatePacer_.shouldEmit(frame.timestampNs)) {
    droppedByFrameRatePacer_ += 1;
    return;
  }
  qv::frametrace::mark("pipeline", frame.timestampNs);
  if (config_.usesCrispTileDelta) {
    sendCrispTileDeltaFrame(frame);
  } else if (config_.usesRawNV12) {
    sendRawFrame(frame);
  } else if (encoder_) {
    encodeWithEncoder(frame, now);
  }
}

void KXVideoPipeline::encodeWithEncoder(const qv::capture::Frame& frame, double now) {
  maybeAdjustAdaptiveBitrate(now);
  if (!admitToEncoder()) return;
  inFlightEncodeFrames_ += 1;
  if (!encoder_->encode(frame.buffer, frame.timestampNs, false)) {
    inFlightEncodeFrames_ = std::max(0, inFlightEncodeFrames_ - 1);
  }
}

void KXVideoPipeline::handleEncoderOutput(const qv::codec::EncodeOutput& output) {
  inFlightEncodeFrames_ = std::max(0, inFlightEncodeFrames_ - 1);
  if (!output.ok) droppedAfterEncodeFrames_ += 1;
  if (running_ && output.ok && output.frame) handleEncoded(*output.frame);
}

void KXVideoPipeline::handleEncoded(const qv::codec::EncodedFrame& frame) {
  if (!running_) return;
  if (!ackSent_) sendSessionAck();
  if (frame.keyFrame) {
    if (auto sets = KXVideoPackets::parameterSets(config_.codecType, frame.parameterSets)) {
      sendAuxiliaryPacket(std::move(*sets));
    }
  }
  if (frame.accessUnit.empty() || frame.accessUnit.size() + 1 > KXMonitorProtocol::kMaxPacketLength) return;
  qv::frametrace::mark("handed", frame.presentationTimeNs, rawValue(KXMonitorPacketType::videoFrame));
  sendVideoPacket(KXMonitorProtocol::makePacket(KXMonitorPacketType::videoFrame, frame.accessUnit));
}

bool KXVideoPipeline::underPacketBudget() {
  if (pendingVideoPackets_ < packetLimit_) return true;
  droppedBeforeEncodeFrames_ += 1;
  return false;
}

void KXVideoPipeline::sendCrispTileDeltaFrame(const qv::capture::Frame& frame) {
  const qv::pixel::PixelBuffer& picture = *frame.buffer;
  if (picture.format() != qv::pixel::PixelFormat::BGRA) return;
  if (!underPacketBudget()) return;
  const qv::pixel::Plane& plane = picture.plane(0);
  auto delta = tileDeltaEncoder_.encodeBGRA(plane.data, picture.width(), picture.height(), plane.stride, !ackSent_,
                                            changedSinceTileFrame_.rects());
  if (!delta) return;
  changedSinceTileFrame_.clear();
  if (!ackSent_) sendSessionAck();
  if (delta->changedTiles == 0) return;
  qv::frametrace::mark("handed", frame.timestampNs, rawValue(KXMonitorPacketType::tileDeltaFrame));
  sendVideoPacket(std::move(delta->frame));
}

void KXVideoPipeline::sendRawFrame(const qv::capture::Frame& frame) {
  if (!underPacketBudget()) return;
  const qv::pixel::PixelBuffer& picture = *frame.buffer;
  std::optional<KXBytes> packet;
  if (picture.format() == qv::pixel::PixelFormat::NV12) {
    packet = KXVideoPackets::rawNV12Frame(picture);
  } else if (config_.convertToNV12) {
    packet = KXVideoPackets::rawNV12Frame(picture.width(), picture.height(), [&](qv::pixel::PixelBuffer& nv12) {
      return config_.convertToNV12(picture, nv12);
    });
  }
  if (!packet) return;
  if (!ackSent_) sendSessionAck();
  qv::frametrace::mark("handed", frame.timestampNs, rawValue(KXMonitorPacketType::rawFrame));
  sendVideoPacket(std::move(*packet));
}

bool KXVideoPipeline::admitToEncoder() {
  const bool ok =
      KXVideoQueueBudget::canEncode(pendingVideoPackets_, inFlightEncodeFrames_, packetLimit_, encodeLimit_);
  {
    std::lock_guard guard(lock_);
    encoderLoad_.offeredFrames += 1;
    // A refusal while the encoder is full is the encoder's fault, not the link's.
    if (!ok && inFlightEncodeFrames_ >= encodeLimit_) encoderLoad_.busyDrops += 1;
  }
  if (!ok) droppedBeforeEncodeFrames_ += 1;
  return ok;
}

void KXVideoPipeline::maybeAdjustAdaptiveBitrate(double now) {
  if (!config_.enableAdaptiveBitrate) return;
  if (lastRateCheckUptime_ && now - *lastRateCheckUptime_ < kRateCheckIntervalSeconds) return;
  lastRateCheckUptime_ = now;
  const int dropped = droppedBeforeEncodeFrames_ - lastRateCheckDropped_;
  lastRateCheckDropped_ = droppedBeforeEncodeFrames_;
  const auto rate = bitrateController_.evaluate(pendingVideoPackets_, dropped);
  if (!rate || encoder_->setAverageBitRate(*rate) || rateChangeRefused_) return;
  rateChangeRefused_ = true;
  logger().notice(encoder_->implementationName() + ": DataRateLimits not supported");
}

void KXVideoPipeline::sendSessionAck() {
  ackSent_ = true;
  if (auto payload = config_.sessionAckPayload ? config_.sessionAckPayload() : std::nullopt) {
    sendAuxiliaryPacket(KXMonitorProtocol::makePacket(KXMonitorPacketType::sessionAck, *payload));
  }
  if (config_.onFirstFrame) config_.onFirstFrame();
}

void KXVideoPipeline::sendVideoPacket(KXBytes frame) {
  pendingVideoPackets_ += 1;
  std::weak_ptr<KXVideoPipeline> weak = weak_from_this();
  auto runOnQueue = config_.runOnQueue;
  auto onSendError = config_.onSendError;
  // Every completion gives its budget back, a dropped packet's too.
  config_.sink->send(std::move(frame), [weak, runOnQueue, onSendError](const KXVideoSendResult& result) {
    if (weak.expired()) return;
    runOnQueue([weak] {
      if (auto self = weak.lock()) self->packetCompleted();
    });
    if (result.outcome == KXVideoSendResult::Outcome::failed && onSendError) onSendError(result.error);
  });
  std::lock_guard guard(lock_);
  sentFrames_ += 1;
}

void KXVideoPipeline::sendAuxiliaryPacket(KXBytes frame) {
  std::weak_ptr<KXVideoPipeline> weak = weak_from_this();
  auto onSendError = config_.onSendError;
  config_.sink->send(std::move(frame), [weak, onSendError](const KXVideoSendResult& result) {
    if (!weak.expired() && result.outcome == KXVideoSendResult::Outcome::failed && onSendError) {
      onSendError(result.error);
    }
  });
}

void KXVideoPipeline::packetCompleted() { pendingVideoPackets_ = std::max(0, pendingVideoPackets_ - 1); }

KXVideoPipelineDiagnostics KXVideoPipeline::diagnosticsSnapshot() const {
  // Every capture delivers through one frame interface: there is no separate display-stream sequence.
  constexpr std::int64_t displayStreamFrameSequence = 0;
  return {pendingVideoPackets_, inFlightEncodeFrames_,     displayStreamFrameSequence, capturedFrames_,
          droppedByFrameRatePacer_, droppedBeforeEncodeFrames_, droppedAfterEncodeFrames_};
}

int KXVideoPipeline::sentFrames() const {
  std::lock_guard guard(lock_);
  return sentFrames_;
}

KXCaptureHealth KXVideoPipeline::captureHealth() const {
  std::lock_guard guard(lock_);
  return captureHealth_;
}

KXEncoderLoad KXVideoPipeline::encoderLoad() const {
  std::lock_guard guard(lock_);
  return encoderLoad_;
}

void KXVideoPipeline::observeCaptureStatus(KXCaptureHealth::State state, double now) {
  std::lock_guard guard(lock_);
  captureHealth_.observe(state, now);
}
