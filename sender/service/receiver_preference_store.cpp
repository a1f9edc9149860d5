#include "sender/service/receiver_preference_store.h"

KXReceiverPreferenceStore::Entries KXReceiverPreferenceStore::entries() const {
  Entries out;
  for (const auto& [entry, value] : defaults_.dictionary(key_).value_or(qv::defaults::Dictionary{}))
    if (const auto* text = std::get_if<std::string>(&value.storage)) out.emplace(entry, *text);
  return out;
}

void KXReceiverPreferenceStore::set(const std::string& entry, const std::string& value) {
  merge({{entry, value}});
}

void KXReceiverPreferenceStore::merge(const Entries& updated) {
  qv::defaults::Dictionary stored = defaults_.dictionary(key_).value_or(qv::defaults::Dictionary{});
  bool changed = false;
  for (const auto& [entry, value] : updated) {
    const auto it = stored.find(entry);
    if (it != stored.end() && it->second == qv::defaults::Value(value)) continue;
    stored.insert_or_assign(entry, qv::defaults::Value(value));
    changed = true;
  }
  if (changed) defaults_.set(key_, std::move(stored));
}
