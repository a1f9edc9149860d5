#pragma once
// The discovery module's room in the receiver context: the registry, the receiver's registration, the
// sender browse with its resolve slots, the roster, the connect request and the PIN override.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dnssd/dnssd.h"
#include "receiver/discovery/connect_request.h"
#include "receiver/discovery/sender_roster.h"

struct kx_sec_store;

inline constexpr int KX_RESOLVE_SLOTS = 16;

// Results the registry's thread hands to the main loop.
struct kx_discovery_tasks {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
};

struct kx_resolve_slot {
  std::unique_ptr<qv::dnssd::Operation> op;
  char name[128] = {};
};

struct kx_discovery_context {
  std::shared_ptr<kx_discovery_tasks> tasks = std::make_shared<kx_discovery_tasks>();
  std::unique_ptr<qv::dnssd::Registry> registry;  // set before start-up to use another registry
  std::unique_ptr<qv::dnssd::Registration> registration;
  std::unique_ptr<qv::dnssd::Operation> browse;
  kx_resolve_slot slots[KX_RESOLVE_SLOTS];
  const kx_sec_store* trust = nullptr;  // for the roster's paired flags
  kx_sender_roster roster;
  kx_connect_request request;
  bool pin_override = false;
  char own_pin[7] = {};
  char typed_pin[7] = {};  // what the override put in the session, to tell a PIN a lockout drew since
};
