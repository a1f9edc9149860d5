#pragma once
// What the link facet asks of the session that owns it. The link carries the packets of the other facets
// and tells the session when a connection is dialled, authenticated or ends; the session runs the
// lifecycle and hands the news on to the facets it concerns. Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "sender/facethost/session_property.h"
#include "sender/link/wire/monitor_packet_type.h"
#include "sender/texts/status_state.h"

class KXLinkFacetHost {
 public:
  virtual ~KXLinkFacetHost() = default;

  // The link has stored a new value of `property`: its change signal goes out (or waits for the end of
  // the session's current operation).
  virtual void announce(KXSessionProperty property) = 0;

  // A new connection is being dialled: what the last one learned of the receiver's stream goes.
  virtual void linkDialing() = 0;
  // The secure channel is established: the session's opening messages go out.
  virtual void linkAuthenticated() = 0;
  // A received packet that another facet handles: the display profile and tweaks, the relays' packets.
  virtual void deliverReceivedPacket(KXMonitorPacketType type, std::span<const std::uint8_t> payload) = 0;
  // The receiver has begun to show its own desktop.
  virtual void receiverShowsOwnDesktop() = 0;
  // The link has ended (a failure, the receiver's teardown, a finished cable test): the session runs its
  // internal stop, which ends with `status` when one is given.
  virtual void linkEnded(std::optional<KXDisplaySenderStatusState> status) = 0;

  // The machine woke, the screen was unlocked or the screen saver stopped.
  virtual void systemWoke() = 0;
  virtual void screensChanged() = 0;

  // Observers of the link: a frame handed to the secure channel or read from it.
  virtual void linkSentPacket(KXMonitorPacketType type, std::size_t bytes) = 0;
  virtual void linkReceivedPacket(KXMonitorPacketType type, std::size_t bytes) = 0;
};
