#pragma once
// What a session's link asks of its capture facet: capture restarts, the way back from a fallback display
// and the video pipeline's counters. One per session, main thread only. The capture subsystem implements
// it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sender/link/wire/display_profile_record.h"

// The video pipeline's counters, read together in one call on the pipeline's queue.
struct KXVideoPipelineDiagnostics {
  int pendingVideoPackets = 0;   // handed to the send path and not yet completed
  int inFlightEncodeFrames = 0;  // submitted to the encoder and not yet returned
  std::int64_t displayStreamFrameSequence = 0;
  int capturedFrames = 0;
  int droppedByFrameRatePacer = 0;
  int droppedBeforeEncodeFrames = 0;
  int droppedAfterEncodeFrames = 0;

  bool operator==(const KXVideoPipelineDiagnostics&) const = default;
};

class KXSessionCaptureServices {
 public:
  virtual ~KXSessionCaptureServices() = default;

  // Restarts the capture `delaySeconds` from now (with `onlyIfUnhealthy`, only a capture that is not
  // healthy then); returns at once.
  virtual void scheduleCaptureRestart(const std::string& reason, double delaySeconds, bool onlyIfUnhealthy) = 0;
  // Tries to go back from the fallback display to the virtual display `delaySeconds` from now; returns at once.
  virtual void scheduleVirtualDisplayRestoreFromFallback(const std::string& reason, double delaySeconds) = 0;
  // The pipeline's counters; none while no pipeline exists.
  virtual std::optional<KXVideoPipelineDiagnostics> pipelineDiagnostics() = 0;

  // Starts capturing the session's capture display (KXDisplaySenderSession::captureDisplay()) for the
  // receiver's profile, with the capture activity and the first-frame watchdog; `completion` is called
  // once, on the main thread, with whether it runs.
  virtual void startCapture(const KXMonitorDisplayProfile& profile, std::function<void(bool started)> completion) = 0;
  // Stops the capture and the pipeline but leaves the link and the display alone.
  virtual void teardownCapturePipelineOnly() = 0;
};
