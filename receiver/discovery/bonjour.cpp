#include "receiver/discovery/bonjour.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <variant>

#include "receiver/discovery/txt_fields.h"
#include "receiver/log/log.h"
#include "receiver/secure/sec_store.h"
#include "receiver/wire/log_text.h"

namespace {

using qv::dnssd::Error;

template <typename Handle>
std::unique_ptr<Handle> take(qv::dnssd::Created<Handle> created, const char* what) {
  if (auto* handle = std::get_if<std::unique_ptr<Handle>>(&created)) return std::move(*handle);
  const Error& e = std::get<Error>(created);
  kx_log_error(KX_LOG_BONJOUR, "%s: %d", what, e.code);
  return nullptr;
}

bool paired(const kx_discovery_context* disc, const char* sender_id) {
  return disc->trust != nullptr && kx_sec_store_has_prefix_hex(disc->trust, sender_id) != 0;
}

template <std::size_t N>
void copy(char (&out)[N], const std::string& text) {
  std::snprintf(out, N, "%s", text.c_str());
}

kx_resolve_slot* slot_for(kx_discovery_context* disc, const std::string& name) {
  for (auto& slot : disc->slots) {
    if (slot.op != nullptr && name == slot.name) return &slot;
  }
  for (auto& slot : disc->slots) {
    if (slot.op == nullptr) return &slot;
  }
  return nullptr;
}

void release(kx_resolve_slot* slot) {
  slot->op.reset();
  slot->name[0] = '\0';
}

void print_discovered(const kx_roster_entry& e) {
  kx_log_info(KX_LOG_BONJOUR, "discovered sender name=%s id=%s ip=%s paired=%d", kx_log_text(e.name).c_str(),
              kx_log_text(e.sender_id).c_str(), kx_log_text(e.address).c_str(), e.paired);
}

void on_resolved(kx_discovery_context* disc, const qv::dnssd::Resolved& r) {
  const auto txt = qv::dnssd::decodeTxt(r.txt);
  if (!txt) return;
  const kx_sender_presence p = kx_txt_fields_read_presence(*txt);
  if (!kx_txt_fields_presence_accepts_requests(p)) return;
  const std::string service_name = kx_txt_fields_clean_value(r.service.name, KX_ROSTER_KEY_CHARS - 1);
  kx_roster_entry entry{};
  copy(entry.service_key, service_name.empty() ? p.sender_id : service_name);
  copy(entry.sender_id, p.sender_id);
  copy(entry.name, !p.name.empty() ? p.name : !service_name.empty() ? service_name : p.sender_id);
  copy(entry.address, p.ip);
  entry.busy = p.busy == "1" ? 1 : 0;
  entry.paired = paired(disc, entry.sender_id) ? 1 : 0;
  bool is_new = false;
  const int changed = kx_sender_roster_upsert(&disc->roster, entry, &is_new);
  if (changed < 0) return;  // a 17th sender
  kx_sender_roster& roster = disc->roster;
  if (roster.target[0] == '\0' && !roster.auto_choice && roster.count > 0) {
    std::snprintf(roster.target, sizeof roster.target, "%s", roster.entries[0].sender_id);
    ++roster.generation;
    print_discovered(entry);
  } else if (changed > 0) {
    ++roster.generation;
    print_discovered(entry);
  }
}

void on_resolve_result(kx_discovery_context* disc, int index, const std::variant<qv::dnssd::Resolved, Error>& result) {
  if (const auto* r = std::get_if<qv::dnssd::Resolved>(&result)) on_resolved(disc, *r);
  release(&disc->slots[index]);
}

void on_added(kx_discovery_context* disc, const qv::dnssd::ServiceRef& service) {
  if (service.name.empty()) return;
  kx_resolve_slot* slot = slot_for(disc, service.name);
  if (slot == nullptr) return;
  release(slot);
  const int index = static_cast<int>(slot - disc->slots);
  slot->op = take(
      disc->registry->resolve(service, [disc, index](const auto& result) { on_resolve_result(disc, index, result); }),
      "sender resolve failed");
  if (slot->op != nullptr) std::snprintf(slot->name, sizeof slot->name, "%s", service.name.c_str());
}

void on_removed(kx_discovery_context* disc, const qv::dnssd::ServiceRef& service) {
  if (service.name.empty()) return;
  const std::string key = kx_txt_fields_clean_value(service.name, KX_ROSTER_KEY_CHARS - 1);
  if (kx_sender_roster_remove(&disc->roster, key.c_str()) != 0)
    kx_log_notice(KX_LOG_BONJOUR, "sender went offline: %s", kx_log_text(service.name).c_str());
}

}  // namespace

qv::dnssd::Executor kx_bonjour_executor(kx_discovery_context* disc) {
  return [tasks = disc->tasks](std::function<void()> task) {
    std::lock_guard<std::mutex> lock(tasks->mutex);
    tasks->queue.push_back(std::move(task));
  };
}

int kx_bonjour_open(kx_discovery_context* disc) {
  if (disc->registry != nullptr) return 0;
  disc->registry = take(qv::dnssd::makeAvahiRegistry(kx_bonjour_executor(disc)), "no service discovery");
  return disc->registry != nullptr ? 0 : -1;
}

int kx_bonjour_drain(kx_discovery_context* disc) {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(disc->tasks->mutex);
    batch.swap(disc->tasks->queue);
  }
  for (auto& task : batch) task();
  return static_cast<int>(batch.size());
}

void kx_bonjour_close(kx_discovery_context* disc) {
  kx_bonjour_stop_browse(disc);
  kx_bonjour_withdraw(disc);
  disc->registry.reset();
  std::lock_guard<std::mutex> lock(disc->tasks->mutex);
  disc->tasks->queue.clear();
}

int kx_bonjour_register(kx_discovery_context* disc, const char* name, const qv::dnssd::TxtEntries& txt) {
  disc->registration.reset();
  if (disc->registry == nullptr) return -1;
  auto data = qv::dnssd::encodeTxt(txt);
  if (const auto* e = std::get_if<Error>(&data)) {
    kx_log_error(KX_LOG_BONJOUR, "unable to publish receiver service: %d", e->code);
    return -1;
  }
  qv::dnssd::ServiceOffer offer{name, KX_RECEIVER_SERVICE_TYPE, KX_RECEIVER_SERVICE_PORT,
                                std::get<qv::dnssd::TxtData>(data)};
  qv::dnssd::RegistrationHandlers handlers;
  handlers.established = [](const std::string& registered) {
    kx_log_notice(KX_LOG_BONJOUR, "receiver service published as %s", kx_log_text(registered).c_str());
  };
  handlers.failed = [disc](const Error& e) {
    kx_log_error(KX_LOG_BONJOUR, "unable to publish receiver service: %d", e.code);
    disc->registration.reset();
  };
  disc->registration =
      take(disc->registry->registerService(offer, std::move(handlers)), "unable to publish receiver service");
  return disc->registration != nullptr ? 0 : -1;
}

int kx_bonjour_update_txt(kx_discovery_context* disc, const char* name, const qv::dnssd::TxtEntries& txt) {
  if (disc->registration == nullptr) return kx_bonjour_register(disc, name, txt);
  auto data = qv::dnssd::encodeTxt(txt);
  int code = 0;
  if (const auto* e = std::get_if<Error>(&data)) {
    code = e->code;
  } else {
    const auto updated = disc->registration->updateTxt(std::get<qv::dnssd::TxtData>(data));
    if (std::holds_alternative<std::monostate>(updated)) return 0;
    code = std::get<Error>(updated).code;
  }
  kx_log_error(KX_LOG_BONJOUR, "TXT update failed (%d); re-registering", code);
  return kx_bonjour_register(disc, name, txt);
}

void kx_bonjour_withdraw(kx_discovery_context* disc) { disc->registration.reset(); }

int kx_bonjour_browse(kx_discovery_context* disc, const char* stored_target) {
  kx_bonjour_stop_browse(disc);
  kx_sender_roster_clear(&disc->roster);
  if (stored_target != nullptr)
    std::snprintf(disc->roster.target, sizeof disc->roster.target, "%s", stored_target);
  if (disc->registry == nullptr) return -1;
  qv::dnssd::BrowseHandlers handlers;
  handlers.added = [disc](const qv::dnssd::ServiceRef& s) { on_added(disc, s); };
  handlers.removed = [disc](const qv::dnssd::ServiceRef& s) { on_removed(disc, s); };
  handlers.failed = [](const Error& e) { kx_log_error(KX_LOG_BONJOUR, "sender browse failed: %d", e.code); };
  disc->browse = take(disc->registry->browse(KX_SENDER_SERVICE_TYPE, std::move(handlers)), "sender browse init failed");
  return disc->browse != nullptr ? 0 : -1;
}

void kx_bonjour_stop_browse(kx_discovery_context* disc) {
  for (auto& slot : disc->slots) release(&slot);
  disc->browse.reset();
}

void kx_bonjour_refresh_paired(kx_discovery_context* disc) {
  bool changed = false;
  kx_sender_roster& roster = disc->roster;
  for (int i = 0; i < roster.count; ++i) {
    const std::int32_t now_paired = paired(disc, roster.entries[i].sender_id) ? 1 : 0;
    changed = changed || now_paired != roster.entries[i].paired;
    roster.entries[i].paired = now_paired;
  }
  if (!changed) return;
  kx_sender_roster_sort(&roster);
  ++roster.generation;
}
