#pragma once
// The state of a KXDisplaySenderSession, one struct per facet. Members hold their initial values; the
// session's published properties read from here and announce every write.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/display/display_types.h"
#include "sender/link/wire/display_profile_record.h"
#include "sender/pipeline/capture_platform.h"
#include "sender/pipeline/capture_preset.h"
#include "sender/model/capture_types.h"
#include "sender/pipeline/encoder_pressure.h"
#include "sender/link/wire/control_messages.h"

// A picture change that waits for the link to restart; an absent member keeps its setting.
struct KXPendingPictureChange {
  std::optional<KXDisplayCapturePreset> preset;
  std::optional<KXDisplayCaptureSource> source;
  bool operator==(const KXPendingPictureChange&) const = default;
};

// Capture settings and the state of the running stream.
struct KXSessionCaptureFacet {
  // Published.
  bool isStreaming = false;
  bool largeCursor = false;
  bool preventDisplaySleep = true;
  bool autoRestartOnWake = true;
  bool verboseDisplayLogging = false;
  bool matchRenderToStream = true;
  KXDisplayCapturePreset capturePreset = KXDisplayCapturePreset::standard1440p;
  KXDisplayCodecPreference codecPreference = KXDisplayCodecPreference::automatic;
  KXDisplayCaptureSource captureSource = KXDisplayCaptureSource::extendedDesktop;
  std::string streamResolutionText;
  std::string captureDisplayText;
  bool crispTextMode = false;
  KZThunderboltStreamMode thunderboltStreamMode = KZThunderboltStreamMode::standard;
  bool hardwareCursorOverlay = true;
  bool encoderStruggling = false;

  bool displaySettingsAreDefaults = true;
  std::optional<KXMonitorDisplayProfile> activeProfile;
  std::optional<std::string> activeCodecName;
  bool sessionAckSent = false;
  int sentSnapshot = 0;
  std::uint64_t captureRestartGeneration = 0;
  int pictureChangeGeneration = 0;
  std::optional<KXPendingPictureChange> pendingPictureChange;
  bool isRestartingCaptureAfterWake = false;
  bool isRecoveringCaptureInterruption = false;
  bool captureBlockedByScreenRecordingPermission = false;
  // The next stream snapshot while verboseDisplayLogging is on.
  std::optional<qv::dispatch::TaskId> verboseLoggingTimer;

  // The running capture: its pipeline on its own queue and the source that feeds it.
  std::optional<std::uint32_t> activeCodecType;
  std::shared_ptr<qv::dispatch::SerialQueue> pipelineQueue;
  std::shared_ptr<KXVideoPipeline> pipeline;
  std::unique_ptr<qv::capture::FrameSource> frameSource;
  std::unique_ptr<qv::power::ActivityToken> streamingActivity;
  // The display the running stream grabs; 0 while none runs.
  std::uint32_t capturedDisplayID = 0;

  // Watchdogs and live metrics; each timer holds its next pending tick.
  std::optional<qv::dispatch::TaskId> firstFrameTimer;
  std::optional<qv::dispatch::TaskId> fpsTimer;
  std::optional<qv::dispatch::TaskId> captureHealthWatchdog;
  KXEncoderLoad encoderLoadBaseline;
  KZEncoderPressure encoderPressure;
  std::optional<KXCaptureHealth::State> lastLoggedCaptureHealthState;

  // The pointer drawn by the receiver.
  std::unique_ptr<qv::capture::CursorSource> cursorSource;
  std::optional<qv::dispatch::TaskId> cursorTimer;
  double cursorTimerInterval = 0;
  int cursorOffVirtualTicks = 0;
  int cursorShapePollTick = 0;
  int cursorBoundsRefreshTick = 0;
  std::uint32_t cursorDisplayID = 0;
  qv::capture::Rect cachedCursorDisplayBounds;  // root pixels
  KXStreamDimensions cursorPictureSize;         // the stream's pictures, which show that display fitted
  std::optional<KXMonitorCursor> lastCursorPacket;
  std::uint64_t lastSentCursorImageHash = 0;
  std::uint32_t nextCursorImageID = 1;
};
