// A new preset or source on a live link: the link stops with "sender_picture_change", the settings apply
// once the teardown is done and the receiver is dialled again. Each delayed step holds the session weakly
// and acts only while its picture-change generation is current; a user stop moves the generation on.
#include <QPointer>
#include <chrono>

#include "sender/link/secure/secure_log.h"
#include "sender/session/display_sender_session.h"

namespace {

using namespace std::chrono_literals;

// A teardown that never completes still applies the change after this long.
constexpr auto kTeardownFallbackDelay = 3s;
constexpr auto kReconnectDelay = 700ms;

constexpr int kRetina45MaxWidth = 4480;
constexpr int kRetina45MaxHeight = 2520;
constexpr int kRetina4MaxWidth = 4096;
constexpr int kRetina4MaxHeight = 2304;

}  // namespace

void KXDisplaySenderSession::changePicture(std::optional<KXDisplayCapturePreset> preset,
                                           std::optional<KXDisplayCaptureSource> source) {
  if (std::optional<KXPendingPictureChange>& pending = capture_.pendingPictureChange) {
    if (preset) pending->preset = preset;
    if (source) pending->source = source;
    return;
  }
  if (!link_->connection() && !isConnected() && !capture_.isStreaming) {
    applyPictureSettings(preset, source);
    return;
  }
  capture_.pendingPictureChange = KXPendingPictureChange{preset, source};
  const int generation = ++capture_.pictureChangeGeneration;
  const bool armed = link_->autoReconnectArmedForCurrentConnect();
  disarmAutomaticReconnect();
  kzSecureConnectionLog().notice("picture change: reconnecting with preset=" +
                                 std::string(preset.value_or(capture_.capturePreset).rawValue()) +
                                 " source=" + std::string(rawValue(source.value_or(capture_.captureSource))));
  const auto completion = [self = QPointer(this), generation, armed] {
    if (self) self->finishPictureChange(generation, armed);
  };
  stop(Status::plain(Status::Case::stopped), true, kReasonPictureChange, completion);
  scheduler().schedule(kTeardownFallbackDelay, completion);
}

// Runs once per change: the teardown's completion or the fallback, whichever comes first.
void KXDisplaySenderSession::finishPictureChange(int generation, bool autoReconnectArmed) {
  if (capture_.pictureChangeGeneration != generation) return;
  const int reconnectGeneration = ++capture_.pictureChangeGeneration;
  takePendingPictureChange();
  scheduler().schedule(kReconnectDelay, [self = QPointer(this), reconnectGeneration, autoReconnectArmed] {
    // A session that reconnected by other means meanwhile is left alone.
    if (!self || self->capture_.pictureChangeGeneration != reconnectGeneration || self->link_->connection()) return;
    self->connect(autoReconnectArmed);
  });
}

void KXDisplaySenderSession::takePendingPictureChange() {
  const std::optional<KXPendingPictureChange> pending = std::exchange(capture_.pendingPictureChange, std::nullopt);
  if (pending) applyPictureSettings(pending->preset, pending->source);
}

void KXDisplaySenderSession::applyPictureSettings(std::optional<KXDisplayCapturePreset> preset,
                                                  std::optional<KXDisplayCaptureSource> source) {
  if (source) setCaptureSource(*source);
  if (preset) setCapturePreset(*preset);
  if (capture_.captureSource != KXDisplayCaptureSource::extendedDesktop) return;
  // An extended desktop renders at the stream size, except at the two 1080p presets.
  const KXDisplayCapturePreset current = capture_.capturePreset;
  setMatchRenderToStream(current != KXDisplayCapturePreset::standard1080p &&
                         current != KXDisplayCapturePreset::smooth1080p60);
  capture_.displaySettingsAreDefaults = false;
}

void KXDisplaySenderSession::adoptDirectCableSettingsIfUnconfigured(int panelWidth, int panelHeight) {
  if (!capture_.displaySettingsAreDefaults || !isBoundOverDirectCable()) return;
  if (isConnected() || capture_.isStreaming) return;
  const bool beyondRetina4 = panelHeight > kRetina4MaxHeight || panelWidth > kRetina4MaxWidth;
  const bool withinRetina45 = panelWidth <= kRetina45MaxWidth && panelHeight <= kRetina45MaxHeight;
  const KXDisplayCapturePreset preset =
      beyondRetina4 && withinRetina45 ? KXDisplayCapturePreset::retina4_5k60 : KXDisplayCapturePreset::retina4k60;
  if (capture_.captureSource != KXDisplayCaptureSource::extendedDesktop) {
    setCaptureSource(KXDisplayCaptureSource::extendedDesktop);
  }
  if (capture_.capturePreset != preset) setCapturePreset(preset);
  if (!capture_.matchRenderToStream) setMatchRenderToStream(true);
  // Adopted settings still count as untouched, so another panel may adopt its own later.
  capture_.displaySettingsAreDefaults = true;
}
