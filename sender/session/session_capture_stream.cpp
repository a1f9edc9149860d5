#include <QPointer>

#include "platform/capture/scaled_frame_source.h"
#include "platform/dispatch/main_thread.h"

#include "sender/link/secure/secure_log.h"
#include "sender/session/display_sender_session.h"
#include "sender/texts/display_sender_l10n.h"

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// A screen stream may deliver up to twice the preset's rate (the pacer thins it), except at the two
// 30-frame presets; a display stream is asked for the preset's rate.
std::int64_t minimumFrameIntervalNs(KXDisplayCapturePreset preset, bool displayStream) {
  const int rate = preset.frameRate();
  if (displayStream || rate <= 30) return kNanosPerSecond / rate;
  return kNanosPerSecond / (2 * rate);
}

}  // namespace

// Both kinds of stream grab the display's rectangle of the root, scaled to fit the stream when the sizes
// differ; a display stream differs in its rate and its texts. Frames arrive on the source's thread and go
// on to the pipeline queue.
bool KXDisplaySenderSession::startCaptureStream(const KXCaptureDisplay& display, bool displayStream,
                                                KXStreamDimensions streamDimensions) {
  if (!capture_.pipeline || !environment_.capturePlatform.makeFrameSource) return false;
  const KXDisplayCapturePreset preset = capture_.capturePreset;
  const std::string codec = capture_.activeCodecName.value_or(defaultCodecLabel(preset));
  publish(capture_.streamResolutionText, streamSummary(preset.description(streamDimensions), codec),
          &KXDisplaySenderSession::streamResolutionTextChanged);

  const bool cursorOverlay = capture_.largeCursor || capture_.hardwareCursorOverlay;
  if (!display.rootRect) return false;
  const qv::capture::Rect rootRect = kxCaptureRect(*display.rootRect);
  qv::capture::FrameSourceConfiguration configuration;
  configuration.width = rootRect.width;
  configuration.height = rootRect.height;
  configuration.queueDepth = preset.queueDepth();
  configuration.minimumFrameIntervalNs = minimumFrameIntervalNs(preset, displayStream);
  configuration.showsCursor = !cursorOverlay;
  std::unique_ptr<qv::capture::FrameSource> source =
      environment_.capturePlatform.makeFrameSource(rootRect, configuration);
  if (!source) return false;
  if (streamDimensions.width != rootRect.width || streamDimensions.height != rootRect.height) {
    kzSecureConnectionLog().info("capture: scaling " + std::to_string(rootRect.width) + "x" +
                                 std::to_string(rootRect.height) + " to the stream's " +
                                 std::to_string(streamDimensions.width) + "x" + std::to_string(streamDimensions.height));
    configuration.width = streamDimensions.width;
    configuration.height = streamDimensions.height;
    source = std::make_unique<qv::capture::ScaledFrameSource>(std::move(source), configuration);
  }
  if (!displayStream) {
    publish(capture_.captureDisplayText,
            KXDisplaySenderL10n::captureDisplaySCDisplay(language(), display.displayID),
            &KXDisplaySenderSession::captureDisplayTextChanged);
  }

  std::weak_ptr<KXVideoPipeline> weakPipeline = capture_.pipeline;
  std::weak_ptr<qv::dispatch::SerialQueue> weakQueue = capture_.pipelineQueue;
  const qv::dispatch::Clock* clock = &scheduler().clock();
  auto onFrame = [weakPipeline, weakQueue, clock](const qv::capture::Frame& frame) {
    std::shared_ptr<KXVideoPipeline> pipeline = weakPipeline.lock();
    if (!pipeline) return;
    pipeline->observeCaptureStatus(KXCaptureHealth::stateFor(frame.status), clock->uptimeSeconds());
    if (!qv::capture::canContainFrame(frame.status) || !frame.buffer) return;
    if (std::shared_ptr<qv::dispatch::SerialQueue> queue = weakQueue.lock()) {
      queue->async([pipeline = std::move(pipeline), frame] { pipeline->encode(frame); });
    }
  };
  // Like the stream's own delegate, the error reaches the session on the main thread with its pipeline,
  // so that the stop of a capture already replaced is told apart.
  auto onError = [self = QPointer(this), weakPipeline](const qv::capture::StreamError& error) {
    qv::dispatch::onMain([self, weakPipeline, error] {
      if (self) self->handleCaptureStreamStop(weakPipeline.lock(), error);
    });
  };
  if (std::optional<std::string> error = source->start(std::move(onFrame), std::move(onError))) {
    if (!displayStream) setCaptureErrorStatus(*error);
    return false;
  }
  if (capture_.frameSource) capture_.frameSource->stop();
  capture_.frameSource = std::move(source);
  capture_.capturedDisplayID = display.displayID;
  if (displayStream) {
    publish(capture_.captureDisplayText,
            KXDisplaySenderL10n::captureDisplayCGDisplayStream(language(), display.displayID),
            &KXDisplaySenderSession::captureDisplayTextChanged);
  }
  publish(capture_.isStreaming, true, &KXDisplaySenderSession::isStreamingChanged);
  if (cursorOverlay) startCursorUpdates(display.displayID, streamDimensions);
  if (!capture_.streamingActivity) beginCaptureActivity(false);
  startFPSTimer();
  startCaptureWatchdog();
  return true;
}
