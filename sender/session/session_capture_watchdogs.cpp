#include <QPointer>
#include <algorithm>
#include <chrono>

#include "platform/dispatch/coro.h"
#include "platform/log/log.h"
#include "sender/link/secure/secure_log.h"
#include "sender/session/display_sender_session.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kFPSInterval = 1s;
constexpr auto kCaptureWatchdogInterval = 5s;
constexpr double kCaptureStallTimeoutSeconds = 8;
constexpr double kFallbackProbeIntervalSeconds = 5;
// Uptimes are doubles: a probe due exactly on a tick must not miss it by a rounding.
constexpr double kUptimeRoundingSeconds = 1e-6;
constexpr double kWatchdogRestartDelaySeconds = 0.5;
constexpr const char* kSuggestedPreset = "retina4k60";

bool feedsEncoderPressure(KXDisplayCapturePreset preset) {
  return preset == KXDisplayCapturePreset::retina4_5k60 || preset == KXDisplayCapturePreset::native5k ||
         preset == KXDisplayCapturePreset::native5k60Experimental;
}

std::string healthLine(const char* head, const KXCaptureHealth& health) {
  return std::string(head) + std::string(KXCaptureHealth::rawValue(health.state)) +
         " frames=" + std::to_string(health.frameCount) + " idleEvents=" + std::to_string(health.idleCount);
}

}  // namespace

void KXDisplaySenderSession::cancelCaptureTimers() {
  for (std::optional<qv::dispatch::TaskId>* timer :
       {&capture_.fpsTimer, &capture_.firstFrameTimer, &capture_.captureHealthWatchdog}) {
    if (*timer) scheduler().cancel(**timer);
    timer->reset();
  }
}

void KXDisplaySenderSession::startFPSTimer() {
  if (capture_.fpsTimer) scheduler().cancel(*capture_.fpsTimer);
  capture_.sentSnapshot = capture_.pipeline ? capture_.pipeline->sentFrames() : 0;
  capture_.encoderLoadBaseline = capture_.pipeline ? capture_.pipeline->encoderLoad() : KXEncoderLoad{};
  capture_.encoderPressure = KZEncoderPressure{};
  if (capture_.encoderStruggling) {
    publish(capture_.encoderStruggling, false, &KXDisplaySenderSession::encoderStrugglingChanged);
  }
  scheduleFPSTick();
}

void KXDisplaySenderSession::scheduleFPSTick() {
  capture_.fpsTimer = scheduler().schedule(kFPSInterval, [self = QPointer(this)] {
    if (!self) return;
    self->scheduleFPSTick();
    self->fpsTick();
  });
}

void KXDisplaySenderSession::fpsTick() {
  const int sent = capture_.pipeline ? capture_.pipeline->sentFrames() : 0;
  const int fps = sent - capture_.sentSnapshot;
  if (liveMetrics_->senderFPS() != fps) liveMetrics_->setSenderFPS(fps);
  capture_.sentSnapshot = sent;
  observeEncoderLoad();
}

void KXDisplaySenderSession::observeEncoderLoad() {
  if (!capture_.pipeline) return;
  const KXEncoderLoad load = capture_.pipeline->encoderLoad();
  const int offered = load.offeredFrames - capture_.encoderLoadBaseline.offeredFrames;
  const int drops = load.busyDrops - capture_.encoderLoadBaseline.busyDrops;
  capture_.encoderLoadBaseline = load;
  if (!feedsEncoderPressure(capture_.capturePreset)) return;
  capture_.encoderPressure.record(offered, drops);
  if (!capture_.encoderPressure.isStruggling || capture_.encoderStruggling) return;
  publish(capture_.encoderStruggling, true, &KXDisplaySenderSession::encoderStrugglingChanged);
  kzSecureConnectionLog().notice("encoder: cannot keep up with " + std::string(capture_.capturePreset.rawValue()) +
                                 "; suggesting " + kSuggestedPreset);
}

void KXDisplaySenderSession::startCaptureWatchdog() {
  if (capture_.captureHealthWatchdog) scheduler().cancel(*capture_.captureHealthWatchdog);
  capture_.lastLoggedCaptureHealthState.reset();
  scheduleCaptureWatchdogTick();
}

void KXDisplaySenderSession::scheduleCaptureWatchdogTick() {
  capture_.captureHealthWatchdog = scheduler().schedule(kCaptureWatchdogInterval, [self = QPointer(this)] {
    if (!self) return;
    self->scheduleCaptureWatchdogTick();
    self->checkCaptureHealth();
  });
}

void KXDisplaySenderSession::checkCaptureHealth() {
  if (!capture_.isStreaming || !capture_.activeProfile || capture_.isRestartingCaptureAfterWake ||
      capture_.isRecoveringCaptureInterruption || !capture_.pipeline) {
    return;
  }
  const KXCaptureHealth health = capture_.pipeline->captureHealth();
  const double now = uptime();
  const KXVirtualDisplayFallbackState& fallback = display_->virtualDisplayFallbackState();
  if (fallback.isActive && !display_->isRestoringVirtualDisplayFromFallback() &&
      now - fallback.lastRestoreProbeAt.value_or(fallback.enteredAt.value_or(now)) >=
          kFallbackProbeIntervalSeconds - kUptimeRoundingSeconds) {
    captureServices_->scheduleVirtualDisplayRestoreFromFallback("periodic fallback probe", 0);
    return;
  }
  if (capture_.lastLoggedCaptureHealthState != health.state) {
    capture_.lastLoggedCaptureHealthState = health.state;
    qv::log::console(healthLine("Quorvastine: capture health state=", health));
  }
  if (!health.shouldRestart(now, kCaptureStallTimeoutSeconds)) return;
  qv::log::console(healthLine("Quorvastine: capture watchdog tripped — state=", health));
  scheduleCaptureRestart("watchdog (" + std::string(KXCaptureHealth::rawValue(health.state)) + ")",
                         kWatchdogRestartDelaySeconds, true);
}

void KXDisplaySenderSession::firstFrameWatchdogFired() {
  if (!capture_.isStreaming || capture_.sessionAckSent) return;
  const int sent = capture_.pipeline ? capture_.pipeline->sentFrames() : 0;
  const KXDisplayCapturePreset preset = capture_.capturePreset;
  kzSecureConnectionLog().error(
      "capture: first-frame timeout preset=" + std::string(preset.rawValue()) + " source=" +
      std::string(rawValue(capture_.captureSource)) +
      " connected=" + (isConnected() ? "true" : "false") + " sentFrames=" + std::to_string(sent));
  // Named for the codec that runs, which the preset alone does not tell.
  const bool hevcRuns = capture_.activeCodecType == kKXCodecTypeHEVC;
  setStatus(Status::plain(hevcRuns ? Status::Case::hevcNoFrames : Status::Case::noFirstFrame));
  environment_.suspendAutomaticReconnect("capture produced no frames");
  disarmAutomaticReconnect();
  stop(std::nullopt, false, kReasonNoFrames);
}

void KXDisplaySenderSession::scheduleCaptureRestart(const std::string& reason, double delaySeconds,
                                                    bool onlyIfUnhealthy) {
  if (!capture_.isStreaming || capture_.isRestartingCaptureAfterWake || !capture_.activeProfile ||
      !capture_.pipeline) {
    return;
  }
  capture_.isRestartingCaptureAfterWake = true;
  const std::uint64_t generation = ++capture_.captureRestartGeneration;
  runCaptureRestart(generation, *capture_.activeProfile, capture_.pipeline, reason, delaySeconds, onlyIfUnhealthy);
}

QCoro::Task<> KXDisplaySenderSession::runCaptureRestart(std::uint64_t generation, KXMonitorDisplayProfile profile,
                                                        std::shared_ptr<KXVideoPipeline> pipeline, std::string reason,
                                                        double delaySeconds, bool onlyIfUnhealthy) {
  const QPointer<KXDisplaySenderSession> self(this);
  if (delaySeconds > 0) {
    co_await qv::dispatch::sleepFor(
        scheduler(), std::chrono::duration_cast<qv::dispatch::Duration>(std::chrono::duration<double>(delaySeconds)));
  }
  if (!self || capture_.captureRestartGeneration != generation) co_return;
  if (capture_.isStreaming && capture_.pipeline == pipeline) {
    const bool unhealthy = !onlyIfUnhealthy || pipeline->captureHealth().shouldRestart(uptime(), kCaptureStallTimeoutSeconds);
    if (unhealthy) {
      qv::log::console("Quorvastine: " + reason + " — soft restart of capture pipeline");
      co_await softRestartCapture(profile);
      if (self && capture_.captureRestartGeneration == generation) capture_.isRestartingCaptureAfterWake = false;
      co_return;
    }
    qv::log::console("Quorvastine: capture watchdog recovery cancelled — capture is healthy");
  }
  if (capture_.captureRestartGeneration == generation) capture_.isRestartingCaptureAfterWake = false;
}

QCoro::Task<> KXDisplaySenderSession::softRestartCapture(KXMonitorDisplayProfile profile) {
  const QPointer<KXDisplaySenderSession> self(this);
  teardownCapturePipelineOnly();
  beginCaptureActivity(true);
  const bool ok = co_await startCapture(profile);
  if (!self) co_return;
  if (ok) {
    updateStreamingStatusAfterCaptureStart();
    co_return;
  }
  const std::uint32_t virtualID = displayServices().virtualDisplayID();
  const std::vector<std::uint32_t> online = displayServices().onlineDisplayIDs();
  if (isConnected() && !display_->virtualDisplayFallbackState().isActive &&
      !capture_.isRecoveringCaptureInterruption && virtualID != 0 &&
      std::find(online.begin(), online.end(), virtualID) == online.end()) {
    qv::log::console("Quorvastine: soft restart could not find virtual display " + std::to_string(virtualID) +
                     " online — entering recoverable interruption fallback");
    scheduleRecoverableCaptureInterruption(
        {qv::capture::StreamErrorKind::targetGone, "virtual display offline during soft restart"});
    co_return;
  }
  qv::log::console("Quorvastine: soft restart after wake failed — falling back to full stop");
  stop(Status::captureError("capture restart after wake failed"), true, kReasonInternalStop);
}

void KXDisplaySenderSession::updateStreamingStatusAfterCaptureStart() {
  if (!capture_.sessionAckSent) return;
  const KXDisplayCapturePreset preset = capture_.capturePreset;
  const std::string codec = capture_.activeCodecName.value_or(defaultCodecLabel(preset));
  const std::string description(preset.description());
  if (display_->virtualDisplayFallbackState().isActive) {
    setStatus(Status::screenSharingFallback(description, codec));
  } else {
    setStatus(Status::captureActive(description, codec, capture_.captureSource));
  }
}
