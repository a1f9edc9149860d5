#pragma once
// What a session facet may ask of the session that owns it. The facets reach one another and the link only
// through this; the session implements it. Main thread only.

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dispatch/clock.h"
#include "sender/facethost/session_property.h"
#include "sender/link/wire/byte_buffer.h"
#include "sender/link/wire/display_profile_record.h"
#include "sender/model/capture_types.h"
#include "sender/pipeline/capture_preset.h"
#include "sender/service/types/discovered_receiver.h"
#include "sender/texts/display_sender_language.h"
#include "sender/texts/status_state.h"

class KXSessionFacetHost {
 public:
  virtual ~KXSessionFacetHost() = default;

  // The facet has stored a new value of `property`: its change signal goes out (or waits for the end of
  // the session's current operation).
  virtual void announce(KXSessionProperty property) = 0;
  // Seals and sends one framed packet on the current connection; dropped without one.
  virtual void sendSealed(KXBytes packet) = 0;
  virtual bool isConnected() const = 0;
  // The address the session dials, as the user set it.
  virtual const std::string& receiverIP() const = 0;

  // The session: its language, its main-thread delays and its status.
  virtual KXDisplaySenderLanguage language() const = 0;
  virtual qv::dispatch::Scheduler& scheduler() const = 0;
  virtual void setStatus(const KXDisplaySenderStatusState& state) = 0;
  // The full stop: capture, relays and link end and the receiver is told `reason`.
  virtual void endSession(std::optional<KXDisplaySenderStatusState> resetStatusTo, bool persistArrangement,
                          const std::string& reason) = 0;
  // No automatic reconnect follows this link, logging `reason`.
  virtual void suspendAutomaticReconnect(std::string_view reason) = 0;

  // The link. currentLink() stands for the current connection, none without one: a task that holds it
  // tells whether the session stopped or dialled again while it waited.
  virtual std::shared_ptr<const void> currentLink() const = 0;
  // The stored reference of the chosen receiver.
  virtual const std::string& selectedReceiverID() const = 0;
  // The discovered receiver that the stored reference or the dialled address names.
  virtual std::optional<KXDiscoveredReceiver> boundReceiver() const = 0;
  virtual bool receiverSupportsOwnDesktop() const = 0;

  // The capture settings and the receiver's profile it streams for (none before the first profile of a
  // connection and after a stop).
  virtual KXDisplayCaptureSource captureSource() const = 0;
  virtual KXDisplayCapturePreset capturePreset() const = 0;
  virtual bool matchRenderToStream() const = 0;
  virtual bool verboseDisplayLogging() const = 0;
  virtual const std::optional<KXMonitorDisplayProfile>& activeProfile() const = 0;

  // The running capture. The generation moves on with every stop, restart and recovery, which makes
  // whatever waits on an older one stale.
  virtual std::uint64_t captureRestartGeneration() const = 0;
  virtual bool isRecoveringCaptureInterruption() const = 0;
  virtual bool isRestartingCaptureAfterWake() const = 0;
  // Whether the receiver has been told that pictures flow.
  virtual bool sessionAckSent() const = 0;
  // Whether the last start failed for want of the screen-recording permission.
  virtual bool captureBlockedByScreenRecordingPermission() const = 0;
  // The first capture of a connection on the display facet's capture display, with the capture activity and
  // the first-frame watchdog; `completion` runs once, on the main thread, with whether it runs.
  virtual void startFirstCapture(const KXMonitorDisplayProfile& profile,
                                 std::function<void(bool started)> completion) = 0;
  // A capture of the display facet's capture display; true once frames flow.
  virtual QCoro::Task<bool> startCapture(KXMonitorDisplayProfile profile) = 0;
  // Stops the capture and the pipeline; the link and the displays stay.
  virtual void stopCapturePipeline() = 0;
  // Keeps the desktop awake while streaming and, on request, wakes the display first.
  virtual void beginCaptureActivity(bool wakeDisplay) = 0;
  virtual void updateStreamingStatusAfterCaptureStart() = 0;
  // A display left the desktop: the stop of its grab, if the capture reads it.
  virtual void capturedDisplayRemoved(std::uint32_t displayID) = 0;
};
