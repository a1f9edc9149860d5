#pragma once
// A per-receiver dictionary of texts in the user defaults (display profiles, codec preferences). Entries
// that are not texts are ignored when read and left as they are when written; a write touches only the
// entries it names.

#include <map>
#include <string>

#include "platform/defaults/defaults.h"

class KXReceiverPreferenceStore {
 public:
  inline static const std::string kDisplayProfilesKey = "qm.kxdisplaysender.receiverDisplayProfiles.v1";
  inline static const std::string kCodecPreferencesKey = "qm.kxdisplaysender.receiverCodecPreferences.v1";

  using Entries = std::map<std::string, std::string>;

  KXReceiverPreferenceStore(qv::defaults::Domain& defaults, std::string key)
      : defaults_(defaults), key_(std::move(key)) {}

  // The text entries; empty when nothing or no dictionary is stored.
  Entries entries() const;
  // Stores `value` under `entry`.
  void set(const std::string& entry, const std::string& value);
  // Stores every entry of `updated` whose text differs from the stored one; nothing when none does.
  void merge(const Entries& updated);

 private:
  qv::defaults::Domain& defaults_;
  std::string key_;
};
