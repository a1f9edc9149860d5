#pragma once
// What a session facet may ask of the session that owns it. The facets reach one another and the link only
// through this; the session implements it. Main thread only.

#include <string>

#include "sender/facethost/session_property.h"
#include "sender/link/wire/byte_buffer.h"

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
};
