#include <QPointer>
#include <chrono>
#include <string_view>

#include "sender/link/secure/peer_log_text.h"
#include "sender/link/secure/secure_log.h"
#include "sender/session/display_sender_session.h"

namespace {

using namespace std::chrono_literals;

// A receiver that has sent no usable display profile this long after the secure channel came up never will.
constexpr auto kDisplayProfileDeadline = 10s;

}  // namespace

// The receiver's display profile (0x11): the first one of a connection publishes the receiver's panel and
// capabilities, re-sends the session's opening messages and then runs the cable test on a cable-test
// connection or brings up the display and the capture; later ones only refresh the panel scaling.
void KXDisplaySenderSession::handleDisplayProfile(std::span<const std::uint8_t> payload) {
  const std::optional<KXMonitorDisplayProfile> profile = decodeMonitorRecord<KXMonitorDisplayProfile>(payload);
  if (!profile) {
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    kzSecureConnectionLog().error("receive: dropped display profile that does not read as one: " +
                                  kzPeerLogText(text));
    return;
  }
  if (capture_.activeProfile) {
    link_->refreshReceiverPanelScaling(*profile);
    return;
  }
  capture_.activeProfile = profile;
  link_->adoptReceiverPanel(*profile);

  display_->adoptReceiverProfile(*profile);
  relays_->adoptReceiverProfile(*profile);
  link_->adoptReceiverView(*profile);

  sendHello();
  sendInputControlModeUpdate();
  sendBrightnessUpdate();
  sendVolumeUpdate();

  if (link_->isCableTestConnection()) {
    link_->startCableTestTask();
    return;
  }
  display_->startBringUp(*profile);
}

void KXDisplaySenderSession::startDisplayProfileDeadline() {
  scheduler().schedule(kDisplayProfileDeadline,
                       [self = QPointer(this), connection = std::weak_ptr(link_->connection())] {
                         if (self) self->displayProfileDeadlinePassed(connection.lock());
                       });
}

void KXDisplaySenderSession::displayProfileDeadlinePassed(const std::shared_ptr<KXSessionConnection>& connection) {
  if (!connection || connection != link_->connection() || !link_->isConnected() || capture_.activeProfile) return;
  kzSecureConnectionLog().error("display profile: none usable 10 s after the secure channel came up; stopping");
  stop(Status::connectionClosed(storeText("sender.error.no_display_profile")), true, kReasonNoDisplayProfile);
}
