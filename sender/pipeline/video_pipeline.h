#pragma once
// One capture run's video: frames are paced to the preset's rate, then encoded (or packed as raw NV12 or
// as tile deltas) and handed to the session's packet sink, behind the session ack on the connection's
// first frame and with parameter sets before every key frame.
//
// Every operation but the lock-guarded reads runs on the pipeline queue: `runOnQueue` must run work
// there, one item at a time, in order.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/capture/frame_source.h"
#include "platform/codec/video_encoder.h"
#include "platform/dispatch/clock.h"
#include "sender/pipeline/adaptive_bitrate_controller.h"
#include "sender/pipeline/capture_health.h"
#include "sender/pipeline/capture_preset.h"
#include "sender/pipeline/changed_region.h"
#include "sender/pipeline/frame_rate_pacer.h"
#include "sender/pipeline/session_capture_services.h"
#include "sender/pipeline/tile_delta_encoder.h"
#include "sender/pipeline/video_packet_sink.h"

using KXVideoEncoderFactory = std::function<std::unique_ptr<qv::codec::VideoEncoder>(
    const qv::codec::EncoderSettings&, qv::codec::VideoEncoder::OutputHandler, std::string* error)>;

// Converts a BGRA picture into an NV12 one of the same size; false when it cannot.
using KXNV12Conversion = std::function<bool(const qv::pixel::PixelBuffer& bgra, qv::pixel::PixelBuffer& nv12)>;

struct KXVideoPipelineConfiguration {
  KXDisplayCapturePreset preset = KXDisplayCapturePreset::standard1080p;
  KXStreamDimensions streamDimensions;
  std::uint32_t codecType = 0;  // kKXCodecTypeH264 or kKXCodecTypeHEVC
  bool usesRawNV12 = false;
  bool usesCrispTileDelta = false;
  bool enableAdaptiveBitrate = false;  // on the network link only
  bool ackSent = false;                // the session's: a restarted capture sends no second ack

  std::shared_ptr<KXVideoPacketSink> sink;
  std::function<void(std::function<void()>)> runOnQueue;
  const qv::dispatch::Clock* clock = nullptr;
  KXVideoEncoderFactory createEncoder;  // the encoder path only
  // BGRA to NV12 for the raw path, written straight into the packet; without it the raw path takes NV12
  // frames only.
  KXNV12Conversion convertToNV12;
  // The session ack's JSON; none when it cannot be encoded (then no 0x12 goes out).
  std::function<std::optional<KXBytes>()> sessionAckPayload;
  std::function<void()> onFirstFrame;
  std::function<void(const qv::net::Error&)> onSendError;  // any thread
  int tileThreads = 1;
};

struct KXEncoderLoad {
  int offeredFrames = 0;
  int busyDrops = 0;
  bool operator==(const KXEncoderLoad&) const = default;
};

class KXVideoPipeline : public std::enable_shared_from_this<KXVideoPipeline> {
 public:
  static std::shared_ptr<KXVideoPipeline> create(KXVideoPipelineConfiguration configuration);
  ~KXVideoPipeline();
  KXVideoPipeline(const KXVideoPipeline&) = delete;
  KXVideoPipeline& operator=(const KXVideoPipeline&) = delete;

  // On the queue. False when the encoder path has no encoder.
  bool start();
  // On the queue. Nothing is sent after it returns.
  void stop();
  // On the queue: one captured frame.
  void encode(const qv::capture::Frame& frame);
  // On the queue.
  KXVideoPipelineDiagnostics diagnosticsSnapshot() const;
  bool ackSent() const { return ackSent_; }

  // Any thread.
  int sentFrames() const;
  KXCaptureHealth captureHealth() const;
  KXEncoderLoad encoderLoad() const;
  void observeCaptureStatus(KXCaptureHealth::State state, double now);

 private:
  explicit KXVideoPipeline(KXVideoPipelineConfiguration configuration);

  void setupEncoder();
  void teardownEncoder();
  void handleEncoderOutput(const qv::codec::EncodeOutput& output);
  void handleEncoded(const qv::codec::EncodedFrame& frame);
  void encodeWithEncoder(const qv::capture::Frame& frame, double now);
  void sendCrispTileDeltaFrame(const qv::capture::Frame& frame);
  void sendRawFrame(const qv::capture::Frame& frame);
  bool underPacketBudget();
  bool admitToEncoder();
  void maybeAdjustAdaptiveBitrate(double now);
  void sendSessionAck();
  void sendVideoPacket(KXBytes frame);
  void sendAuxiliaryPacket(KXBytes frame);
  void packetCompleted();

  KXVideoPipelineConfiguration config_;
  std::unique_ptr<qv::codec::VideoEncoder> encoder_;
  // Queue limits, read from the environment once per pipeline rather than once per frame.
  const int packetLimit_;
  const int encodeLimit_;
  int pendingVideoPackets_ = 0;
  int inFlightEncodeFrames_ = 0;
  KXFrameRatePacer frameRatePacer_;
  KZTileDeltaEncoder tileDeltaEncoder_;
  KXChangedRegion changedSinceTileFrame_;
  KZAdaptiveBitrateController bitrateController_;
  std::optional<double> lastRateCheckUptime_;
  int lastRateCheckDropped_ = 0;
  bool rateChangeRefused_ = false;  // logged once per capture run
  bool ackSent_ = false;
  bool running_ = false;
  int capturedFrames_ = 0;
  int droppedByFrameRatePacer_ = 0;
  int droppedBeforeEncodeFrames_ = 0;
  int droppedAfterEncodeFrames_ = 0;  // frames the encoder failed on

  mutable std::mutex lock_;
  int sentFrames_ = 0;
  KXCaptureHealth captureHealth_;
  KXEncoderLoad encoderLoad_;
};
