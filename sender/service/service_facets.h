#pragma once
// The state of KXDisplaySenderService, one struct per concern. Members hold their values after
// construction; the service's published properties read from here and announce every write.

#include <QMetaObject>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/clock.h"
#include "sender/link/secure/secure_identity_store.h"
#include "sender/service/receiver_connect_triggers.h"
#include "sender/service/receiver_discovery.h"
#include "sender/service/sender_presence_advertiser.h"
#include "sender/service/service_settings.h"
#include "sender/service/types/discovered_receiver.h"
#include "sender/service/types/local_link_interface.h"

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

// Receiver discovery, binding, connect requests and this sender's presence record.
struct KXServiceDiscoveryFacet {
  // What discovery last delivered (published).
  std::vector<KXDiscoveredReceiver> discoveredReceivers;
  std::unique_ptr<KXReceiverDiscovery> receiverDiscovery;
  std::unique_ptr<KXSenderPresenceAdvertiser> presence;
  KXReceiverConnectTriggerCoordinator connectTriggers;
  bool allowOfflineSelectionFallback = false;
  std::optional<qv::dispatch::TaskId> offlineFallbackSettle;
  // The presence record's sender ID and name.
  KZSecureIdentityStore* identityStore = nullptr;
  std::function<std::string()> hostName;
};

// The sender's usable local links (published), in detection order.
struct KXServiceLinksFacet {
  std::vector<KXLocalLinkInterface> localInterfaces;
};
