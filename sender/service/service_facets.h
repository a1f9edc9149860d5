#pragma once
// The state of KXDisplaySenderService, one struct per concern. Members hold their values after
// construction; the service's published properties read from here and announce every write.

#include <QMetaObject>
#include <QUuid>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sender/service/service_settings.h"
#include "sender/service/types/discovered_receiver.h"

class KXDisplaySenderService;
class KXDisplaySenderSession;

// The application-wide settings (published) and this launch's pairing PIN.
struct KXServiceSettingsFacet {
  KXServiceSettings values;
  std::string localPairingPIN;
};

// The session list, its saving and the coalesced brightness-key refresh.
struct KXServiceSessionsFacet {
  // Published; owned by the service (children), in creation order.
  std::vector<KXDisplaySenderSession*> sessions;
  // The change subscription of each attached session.
  std::map<QUuid, QMetaObject::Connection> sessionCancellables;
  bool userQuitPending = false;
  std::optional<std::vector<std::uint8_t>> lastPersistedData;
  bool persistScheduled = false;
  bool brightnessKeysUpdateScheduled = false;
};

// What discovery last delivered (published).
struct KXServiceDiscoveryFacet {
  std::vector<KXDiscoveredReceiver> discoveredReceivers;
};
