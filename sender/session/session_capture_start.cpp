#include <QPointer>
#include <algorithm>
#include <thread>

#include "platform/dispatch/coro.h"
#include "platform/dispatch/main_thread.h"
#include "platform/log/log.h"
#include "sender/link/secure/secure_log.h"
#include "sender/display/virtual_display_fallback_policy.h"
#include "sender/session/display_sender_session.h"
#include "sender/session/session_capture_sink.h"
#include "sender/texts/localization_store.h"
#include "sender/texts/plain_text.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kPipelineQueueLabel = "qm.kxmonitor.sender.pipeline";
constexpr const char* kStreamingActivityReason = "Quorvastine streaming active";
constexpr const char* kNoVirtualDisplayError = "no virtual SCDisplay available";
constexpr auto kFirstFrameTimeout = 4s;
constexpr int kMirrorDisplayAttempts = 30;
constexpr auto kMirrorDisplayRetryDelay = 100ms;

std::string codecName(std::uint32_t codecType) { return codecType == kKXCodecTypeHEVC ? "HEVC" : "H.264"; }

// Raw NV12 and tile delta still name a codec in the pipeline: by preset, unused for encoding.
std::uint32_t presetCodecType(KXDisplayCapturePreset preset) {
  return preset <= KXDisplayCapturePreset::smooth1800p60 ? kKXCodecTypeH264 : kKXCodecTypeHEVC;
}


}  // namespace

void KXDisplaySenderSession::beginCaptureActivity(bool wakeDisplay) {
  const KXCapturePlatform& platform = environment_.capturePlatform;
  if (!capture_.streamingActivity && platform.beginActivity) {
    capture_.streamingActivity = platform.beginActivity(kStreamingActivityReason, capture_.preventDisplaySleep);
  }
  if (!wakeDisplay || !capture_.preventDisplaySleep || !platform.declareUserActivity) return;
  const int result = platform.declareUserActivity();
  if (result != 0) {
    kzSecureConnectionLog().error("capture: unable to wake graphical session result=" + std::to_string(result));
  } else {
    kzSecureConnectionLog().info("capture: requested graphical-session wake");
  }
}

void KXDisplaySenderSession::releaseStreamingActivity() { capture_.streamingActivity.reset(); }

bool KXDisplaySenderSession::rawNV12Enabled(const KXMonitorDisplayProfile& profile) const {
  if (!profile.supportsRawNV12.value_or(false)) return false;
  if (transportKind() == KXTransportKind::thunderboltBridge &&
      capture_.thunderboltStreamMode == KZThunderboltStreamMode::rawNV12Direct) {
    return true;
  }
  const auto& read = environment_.capturePlatform.environmentVariable;
  const std::optional<std::string> raw = read ? read("RAW") : std::nullopt;
  if (!raw) return false;
  const std::string value = kxAsciiLowercased(*raw);
  return value == "1" || value == "true";
}

std::optional<KXDisplayCodecDecision> KXDisplaySenderSession::resolvedCodecDecision(
    KXDisplayCapturePreset preset, const std::optional<KXMonitorDisplayProfile>& profile) {
  KXHardwareEncoderProbe* probe = environment_.capturePlatform.encoderProbe;
  if (!probe) return std::nullopt;
  std::optional<KXReceiverHEVCSupport> fromProfile;
  if (profile) fromProfile = KXReceiverHEVCSupport{profile->supportsHEVCDecode, profile->supportsHEVCSoftwareDecode};
  const KXReceiverHEVCSupport hints{receiverSupportsHEVCDecodeHint(), receiverSupportsHEVCSoftwareDecodeHint()};
  return ::resolvedCodecDecision(preset, capture_.codecPreference, fromProfile, hints, *probe);
}

std::string KXDisplaySenderSession::formattedCaptureErrorMessage(const std::string& description) const {
  const auto& granted = environment_.capturePlatform.screenCaptureAccessGranted;
  if (granted && !granted()) return storeText("sender.error.screen_recording_permission");
  const std::string lower = kxAsciiLowercased(description);
  for (const char* word : {"denied", "not authorized", "permission", "tcc"}) {
    if (lower.find(word) != std::string::npos) {
      return KXLocalizationStore::shared().string("sender.error.sck_permission_mismatch", language(),
                                                  {{"details", description}});
    }
  }
  return description;
}

void KXDisplaySenderSession::setCaptureErrorStatus(const std::string& description) {
  if (description.starts_with(kNoVirtualDisplayError)) {
    setStatus(Status::noShareableDisplay(description));
  } else {
    setStatus(Status::captureDesktopError(formattedCaptureErrorMessage(description)));
  }
}

// A stop, a reconnect or a later restart while a start waits makes that start stale.
bool KXDisplaySenderSession::captureStillWanted(std::uint64_t generation,
                                                const std::shared_ptr<KXSessionConnection>& connection) const {
  return capture_.captureRestartGeneration == generation && link_->connection() == connection && connection;
}

QCoro::Task<bool> KXDisplaySenderSession::startCapture(KXMonitorDisplayProfile profile) {
  const KXCapturePlatform& platform = environment_.capturePlatform;
  if (platform.screenCaptureAccessGranted && !platform.screenCaptureAccessGranted()) {
    capture_.captureBlockedByScreenRecordingPermission = true;
    setStatus(Status::captureDesktopError(storeText("sender.error.screen_recording_permission")));
    kzSecureConnectionLog().error("capture: screen recording permission missing; automatic reconnect suspended");
    co_return false;
  }
  const KXDisplayCapturePreset preset = capture_.capturePreset;
  const KXDisplayCaptureSource source = capture_.captureSource;
  const KXStreamDimensions dims = preset.resolvedStreamDimensions(static_cast<int>(profile.panelWidth),
                                                                  static_cast<int>(profile.panelHeight), source);

  const bool raw = rawNV12Enabled(profile);
  const bool tiles = !raw &&
                     (capture_.crispTextMode || capture_.thunderboltStreamMode == KZThunderboltStreamMode::crispText444) &&
                     transportKind() == KXTransportKind::thunderboltBridge;
  std::uint32_t codecType = presetCodecType(preset);
  if (raw || tiles) {
    capture_.activeCodecType.reset();
    capture_.activeCodecName = raw ? "NV12 RAW" : "4:4:4 LZ4";
  } else {
    const std::optional<KXDisplayCodecDecision> decision = resolvedCodecDecision(preset, profile);
    if (!decision) {
      setStatus(Status::captureError(storeText("sender.codec.unavailable")));
      kzSecureConnectionLog().error("capture: no compatible hardware codec preset=" + std::string(preset.rawValue()) +
                                    " preference=" + std::string(rawValue(capture_.codecPreference)));
      co_return false;
    }
    if (decision->isFallback) {
      kzSecureConnectionLog().notice("capture: codec fallback preference=" +
                                     std::string(rawValue(capture_.codecPreference)) +
                                     " selected=" + codecName(decision->codecType));
    }
    codecType = decision->codecType;
    capture_.activeCodecType = codecType;
    capture_.activeCodecName = codecName(codecType);
  }
  const std::shared_ptr<KXSessionConnection> connection = link_->connection();
  if (!connection) co_return false;

  const std::uint64_t generation = capture_.captureRestartGeneration;
  const QPointer<KXDisplaySenderSession> self(this);
  const std::optional<KXCaptureTarget> target = co_await chooseCaptureTarget(generation);
  if (!self || !captureStillWanted(generation, connection) || !target) co_return false;

  std::string displayName = displayServices().virtualDisplayName();
  if (displayName.empty()) displayName = profile.receiverName;
  std::uint32_t displayID = displayServices().virtualDisplayID();
  if (displayID == 0) {
    displayID = KXVirtualDisplayFallbackPolicy::fallbackDisplayID(displayServices().mainDisplayID(),
                                                                  displayServices().onlineDisplayIDs())
                    .value_or(0);
  }
  auto queue = std::make_shared<qv::dispatch::SerialQueue>(kPipelineQueueLabel);
  std::weak_ptr<qv::dispatch::SerialQueue> weakQueue = queue;
  KXVideoPipelineConfiguration config;
  config.preset = preset;
  config.streamDimensions = dims;
  config.codecType = codecType;
  config.usesRawNV12 = raw;
  config.usesCrispTileDelta = tiles;
  config.enableAdaptiveBitrate = transportKind() != KXTransportKind::thunderboltBridge;
  config.ackSent = capture_.sessionAckSent;
  config.sink = makeSessionVideoSink(link_->secureSession(), connection,
                                     [self = QPointer(this)](KXMonitorPacketType type, std::size_t bytes) {
                                       qv::dispatch::onMain([self, type, bytes] {
                                         if (self) emit self->packetSent(type, bytes);
                                       });
                                     });
  config.runOnQueue = [weakQueue](std::function<void()> work) {
    if (auto q = weakQueue.lock()) q->async(std::move(work));
  };
  config.clock = &scheduler().clock();
  config.createEncoder = platform.createEncoder;
  config.convertToNV12 = platform.convertToNV12;
  config.sessionAckPayload = [ack = KXMonitorCreateSessionAck{true, displayName, displayID}]() -> std::optional<KXBytes> {
    std::optional<std::string> json = encodeMonitorRecord(ack);
    if (!json) return std::nullopt;
    return KXBytes(json->begin(), json->end());
  };
  config.onFirstFrame = [self = QPointer(this)] {
    qv::dispatch::onMain([self] {
      if (self) self->handleFirstEncodedFrame();
    });
  };
  std::weak_ptr<KXSessionConnection> weakConnection = connection;
  config.onSendError = [self = QPointer(this), weakConnection](const qv::net::Error& error) {
    qv::dispatch::onMain([self, weakConnection, text = error.localizedDescription()] {
      std::shared_ptr<KXSessionConnection> on = weakConnection.lock();
      if (self && on) self->link_->handleConnectionSendError(text, on, "video");
    });
  };
  // Tile workers are threads of their own: only a tile-delta stream starts more than one.
  config.tileThreads = tiles ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1;

  std::shared_ptr<KXVideoPipeline> pipeline = KXVideoPipeline::create(std::move(config));
  bool started = false;
  queue->sync([&] { started = pipeline->start(); });
  if (!started) co_return false;
  if (capture_.pipeline) teardownCapturePipelineOnly();
  capture_.pipelineQueue = std::move(queue);
  capture_.pipeline = std::move(pipeline);
  kzSecureConnectionLog().info("capture: pipeline started preset=" + std::string(preset.rawValue()) +
                               " stream=" + std::to_string(dims.width) + "x" + std::to_string(dims.height) +
                               " source=" + std::string(rawValue(source)) + " codec=" + *capture_.activeCodecName +
                               " rawNV12=" + (raw ? "true" : "false") +
                               " fallback=" + (display_->virtualDisplayFallbackState().isActive ? "true" : "false"));

  co_return startCaptureStream(target->display, target->displayStream, dims);
}

// How the display facet's capture display is taken: the fallback's shareable display and a headless mirror's
// virtual display by display stream, the others by screen stream. A mirror waits for its display to come online
// and then falls back to any online one of the two; none after setting the status where a lookup failed.
QCoro::Task<std::optional<KXDisplaySenderSession::KXCaptureTarget>> KXDisplaySenderSession::chooseCaptureTarget(
    std::uint64_t generation) {
  const bool fallback = display_->virtualDisplayFallbackState().isActive;
  const bool mirror = capture_.captureSource == KXDisplayCaptureSource::desktopMirror;
  const QPointer<KXDisplaySenderSession> self(this);
  const std::shared_ptr<KXSessionConnection> connection = link_->connection();
  if (fallback) {
    // The fallback display may still be coming up: the lookup asks the server again for a while.
    const std::optional<qv::display::DisplayInfo> shareable = co_await resolveFallbackMainCaptureDisplay(generation);
    if (!self || !captureStillWanted(generation, connection) || !shareable) co_return std::nullopt;
    kzSecureConnectionLog().error("capture: Screen Sharing fallback using direct stream id=" +
                                  std::to_string(shareable->id));
    const std::optional<qv::display::Rect> rect = displayServices().displayRootRect(shareable->id);
    if (!rect) co_return std::nullopt;
    co_return KXCaptureTarget{KXCaptureDisplay{shareable->id, rect}, true};
  }
  const KXCaptureDisplay display = captureDisplay();
  if (!mirror) {
    if (!display.rootRect) {
      setCaptureErrorStatus(std::string(kNoVirtualDisplayError) + " id=" + std::to_string(display.displayID));
      co_return std::nullopt;
    }
    co_return KXCaptureTarget{display, false};
  }
  if (display_->headlessMirrorUsesVirtualDisplay()) {
    kzSecureConnectionLog().info("capture: headless virtual display uses direct stream id=" +
                                 std::to_string(display.displayID));
    if (!display.rootRect) co_return std::nullopt;
    co_return KXCaptureTarget{display, true};
  }
  const std::optional<KXCaptureDisplay> mirrored = co_await resolveMirrorCaptureDisplay(generation);
  if (!self || !captureStillWanted(generation, connection)) co_return std::nullopt;
  if (mirrored) co_return KXCaptureTarget{*mirrored, false};
  const std::optional<std::uint32_t> directID = directMirrorFallbackDisplayID();
  if (!directID) co_return std::nullopt;
  kzSecureConnectionLog().error("capture: no virtual ScreenCaptureKit display; using direct fallback id=" +
                                std::to_string(*directID));
  const std::optional<qv::display::Rect> rect = displayServices().displayRootRect(*directID);
  if (!rect) co_return std::nullopt;
  co_return KXCaptureTarget{KXCaptureDisplay{*directID, rect}, true};
}

// The mirror's capture display once it is online, asked again every 100 ms for about 3 s.
QCoro::Task<std::optional<KXCaptureDisplay>> KXDisplaySenderSession::resolveMirrorCaptureDisplay(
    std::uint64_t generation) {
  const QPointer<KXDisplaySenderSession> self(this);
  const std::shared_ptr<KXSessionConnection> connection = link_->connection();
  for (int attempt = 0; attempt < kMirrorDisplayAttempts; ++attempt) {
    const KXCaptureDisplay display = captureDisplay();
    if (display.rootRect) {
      kzSecureConnectionLog().info("capture: using main display id=" + std::to_string(display.displayID));
      co_return display;
    }
    if (attempt == 0) {
      kzSecureConnectionLog().info("capture: graphical session is waking; waiting for a shareable display");
    }
    co_await qv::dispatch::sleepFor(scheduler(), kMirrorDisplayRetryDelay);
    if (!self || !captureStillWanted(generation, connection)) co_return std::nullopt;
  }
  co_return std::nullopt;
}

std::optional<std::uint32_t> KXDisplaySenderSession::directMirrorFallbackDisplayID() {
  const std::vector<std::uint32_t> online = displayServices().onlineDisplayIDs();
  const auto isOnline = [&](std::uint32_t id) {
    return id != 0 && std::find(online.begin(), online.end(), id) != online.end();
  };
  const std::uint32_t virtualID = displayServices().virtualDisplayID();
  if (isOnline(virtualID)) return virtualID;
  const std::uint32_t mainID = displayServices().mainDisplayID();
  if (isOnline(mainID)) return mainID;
  return std::nullopt;
}

void KXDisplaySenderSession::handleFirstEncodedFrame() {
  if (capture_.sessionAckSent) return;
  capture_.sessionAckSent = true;
  if (capture_.firstFrameTimer) scheduler().cancel(*capture_.firstFrameTimer);
  capture_.firstFrameTimer.reset();
  kzSecureConnectionLog().info("capture: first encoded frame received");
  updateStreamingStatusAfterCaptureStart();
}

void KXDisplaySenderSession::startFirstFrameWatchdog() {
  if (capture_.sessionAckSent) return;
  if (capture_.firstFrameTimer) scheduler().cancel(*capture_.firstFrameTimer);
  capture_.firstFrameTimer = scheduler().schedule(kFirstFrameTimeout, [self = QPointer(this)] {
    if (!self) return;
    self->capture_.firstFrameTimer.reset();
    self->firstFrameWatchdogFired();
  });
}

void KXDisplaySenderSession::teardownCapturePipelineOnly() {
  stopCursorUpdates();
  cancelCaptureTimers();
  if (capture_.frameSource) capture_.frameSource->stop();
  capture_.frameSource.reset();
  relays_->stopAudio();
  displayServices().endCaptureActivity();
  releaseStreamingActivity();
  if (capture_.pipeline) {
    std::shared_ptr<KXVideoPipeline> pipeline = std::move(capture_.pipeline);
    capture_.pipelineQueue->sync([&] { pipeline->stop(); });
  }
  capture_.pipelineQueue.reset();
  publish(capture_.isStreaming, false, &KXDisplaySenderSession::isStreamingChanged);
  liveMetrics_->setSenderFPS(0);
  capture_.sentSnapshot = 0;
  capture_.cursorDisplayID = 0;
  capture_.lastCursorPacket.reset();
  capture_.capturedDisplayID = 0;
}

void KXDisplaySenderSession::stopCapture() {
  if (capture_.pipeline || capture_.frameSource) {
    teardownCapturePipelineOnly();
    return;
  }
  stopCursorUpdates();
  cancelCaptureTimers();
  releaseStreamingActivity();
}

std::optional<KXVideoPipelineDiagnostics> KXDisplaySenderSession::pipelineDiagnostics() {
  if (!capture_.pipeline) return std::nullopt;
  KXVideoPipelineDiagnostics diagnostics;
  capture_.pipelineQueue->sync([&] { diagnostics = capture_.pipeline->diagnosticsSnapshot(); });
  return diagnostics;
}
