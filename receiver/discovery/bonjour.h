#pragma once
// The receiver's service registration and the browse for senders, over platform/dnssd. Results are queued
// by the registry's thread and run by kx_bonjour_drain on the main loop.

#include "platform/dnssd/dnssd.h"
#include "receiver/discovery/discovery_context.h"

// The executor that queues results for kx_bonjour_drain.
qv::dnssd::Executor kx_bonjour_executor(kx_discovery_context* disc);
// Keeps a registry set beforehand, else opens the system's (avahi). 0 or -1.
int kx_bonjour_open(kx_discovery_context* disc);
// Runs the queued results. The number run.
int kx_bonjour_drain(kx_discovery_context* disc);
// Releases the browse, the resolves and the registration, then the registry.
void kx_bonjour_close(kx_discovery_context* disc);

// (Re)registers "_quorvastine._tcp" under `name` on port 54321. 0, or -1 with no registration left.
int kx_bonjour_register(kx_discovery_context* disc, const char* name, const qv::dnssd::TxtEntries& txt);
// Replaces the TXT record in place; without a registration, or when the update fails, registers anew.
int kx_bonjour_update_txt(kx_discovery_context* disc, const char* name, const qv::dnssd::TxtEntries& txt);
void kx_bonjour_withdraw(kx_discovery_context* disc);

// Resets the roster (keeping `stored_target`, null or empty for none) and browses for senders.
int kx_bonjour_browse(kx_discovery_context* disc, const char* stored_target);
// Releases the resolves and the browse.
void kx_bonjour_stop_browse(kx_discovery_context* disc);
// Recomputes the paired flags from the trust list; sorts and counts a generation when one changed.
void kx_bonjour_refresh_paired(kx_discovery_context* disc);
