// The picture settings and what each change sets off: the idle summary line, the crisp-text and stream-mode
// pair kept in step, a capture restart for the pointer overlay, and the mark that the user touched them.
#include "sender/session/display_sender_session.h"

namespace {

constexpr const char* kCursorOverlayRestartReason = "manual restart";

}  // namespace

void KXDisplaySenderSession::setCapturePreset(KXDisplayCapturePreset preset) {
  publish(capture_.capturePreset, preset, &KXDisplaySenderSession::capturePresetChanged);
  capture_.displaySettingsAreDefaults = false;
  refreshStreamSummaryIfIdle();
}

void KXDisplaySenderSession::setCaptureSource(KXDisplayCaptureSource source) {
  publish(capture_.captureSource, source, &KXDisplaySenderSession::captureSourceChanged);
  capture_.displaySettingsAreDefaults = false;
  refreshStreamSummaryIfIdle();
}

void KXDisplaySenderSession::setCodecPreference(KXDisplayCodecPreference preference) {
  publish(capture_.codecPreference, preference, &KXDisplaySenderSession::codecPreferenceChanged);
  refreshStreamSummaryIfIdle();
}

void KXDisplaySenderSession::setMatchRenderToStream(bool match) {
  publish(capture_.matchRenderToStream, match, &KXDisplaySenderSession::matchRenderToStreamChanged);
  capture_.displaySettingsAreDefaults = false;
}

// crispTextMode is true exactly when the stream mode is crispText444; each setter mends the other.
void KXDisplaySenderSession::setThunderboltStreamMode(KZThunderboltStreamMode mode) {
  publish(capture_.thunderboltStreamMode, mode, &KXDisplaySenderSession::thunderboltStreamModeChanged);
  const bool crisp = mode == KZThunderboltStreamMode::crispText444;
  if (crisp != capture_.crispTextMode) setCrispTextMode(crisp);
}

void KXDisplaySenderSession::setCrispTextMode(bool crisp) {
  publish(capture_.crispTextMode, crisp, &KXDisplaySenderSession::crispTextModeChanged);
  const bool modeIsCrisp = capture_.thunderboltStreamMode == KZThunderboltStreamMode::crispText444;
  if (crisp && !modeIsCrisp) setThunderboltStreamMode(KZThunderboltStreamMode::crispText444);
  if (!crisp && modeIsCrisp) setThunderboltStreamMode(KZThunderboltStreamMode::standard);
}

void KXDisplaySenderSession::setHardwareCursorOverlay(bool overlay) {
  const bool changed = overlay != capture_.hardwareCursorOverlay;
  publish(capture_.hardwareCursorOverlay, overlay, &KXDisplaySenderSession::hardwareCursorOverlayChanged);
  // The overlay decides whether the grab draws the pointer, so only a new capture takes it up.
  if (changed && capture_.isStreaming) scheduleCaptureRestart(kCursorOverlayRestartReason, 0, false);
}

// While streaming the summary names what runs (set by the capture start), so only an idle session
// refreshes it here.
void KXDisplaySenderSession::refreshStreamSummaryIfIdle() {
  if (capture_.isStreaming) return;
  publish(capture_.streamResolutionText,
          streamSummary(std::string(capture_.capturePreset.description()), runningCodecLabel()),
          &KXDisplaySenderSession::streamResolutionTextChanged);
}

// The codec the pipeline's decision picks for the preset and what is known of the receiver; the preset's
// own codec only when no decision can be made (no encoder probe).
std::string KXDisplaySenderSession::runningCodecLabel() {
  const std::optional<KXDisplayCodecDecision> decision =
      resolvedCodecDecision(capture_.capturePreset, capture_.activeProfile);
  if (!decision) return defaultCodecLabel(capture_.capturePreset);
  return decision->codecType == kKXCodecTypeHEVC ? "HEVC" : "H.264";
}
