#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/log/log.h"
#include "sender/session/display_sender_session.h"

namespace {

constexpr auto kStreamSnapshotInterval = std::chrono::seconds(60);

const char* yesOrNo(bool value) { return value ? "yes" : "no"; }

}  // namespace

// Switching on while on restarts the period: a line now, the next one a full interval later.
void KXDisplaySenderSession::startVerboseLoggingTimer() {
  stopVerboseLoggingTimer();
  if (!capture_.verboseDisplayLogging) return;
  scheduleNextStreamSnapshot();
  logStreamSnapshot();
}

void KXDisplaySenderSession::stopVerboseLoggingTimer() {
  if (capture_.verboseLoggingTimer) scheduler().cancel(*capture_.verboseLoggingTimer);
  capture_.verboseLoggingTimer.reset();
}

void KXDisplaySenderSession::scheduleNextStreamSnapshot() {
  capture_.verboseLoggingTimer = scheduler().schedule(kStreamSnapshotInterval, [self = QPointer(this)] {
    if (!self) return;
    self->scheduleNextStreamSnapshot();
    self->logStreamSnapshot();
  });
}

void KXDisplaySenderSession::logStreamSnapshot() {
  if (!capture_.verboseDisplayLogging) return;
  const std::uint32_t virtualID = displayServices().virtualDisplayID();
  const std::vector<std::uint32_t> online = displayServices().onlineDisplayIDs();
  const bool virtualOnline = std::find(online.begin(), online.end(), virtualID) != online.end();
  const KXVideoPipelineDiagnostics pipeline =
      captureServices_->pipelineDiagnostics().value_or(KXVideoPipelineDiagnostics{});
  char line[512];
  std::snprintf(line, sizeof line,
                "Quorvastine: stream snapshot streaming=%s fps=%d virtualID=%u online=%s pendingPackets=%d "
                "inFlightEncode=%d ptsSeq=%" PRId64 " captured=%d droppedPacing=%d droppedPre=%d droppedPost=%d",
                yesOrNo(capture_.isStreaming), static_cast<int>(std::lround(liveMetrics_->senderFPS())), virtualID,
                yesOrNo(virtualOnline), pipeline.pendingVideoPackets, pipeline.inFlightEncodeFrames,
                pipeline.displayStreamFrameSequence, pipeline.capturedFrames, pipeline.droppedByFrameRatePacer,
                pipeline.droppedBeforeEncodeFrames, pipeline.droppedAfterEncodeFrames);
  qv::log::console(line);
}
