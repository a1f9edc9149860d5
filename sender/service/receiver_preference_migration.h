#pragma once
// Moves per-receiver preferences stored under a receiver's older references to its stable identity.
// Entries are copied, never moved or deleted.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class KXReceiverPreferenceMigration {
 public:
  using Dictionary = std::map<std::string, std::string>;
  using Matches = std::function<bool(const std::string& reference)>;

  KXReceiverPreferenceMigration() = delete;

  // Unless `key` is present, stores the value of the first candidate present under it.
  static void copyIfMissing(const std::string& key, const std::vector<std::string>& candidates,
                            Dictionary& dictionary);
  // "id:" + identity from the first "id:" entry (in key order) whose reference names the receiver.
  static void migrateProfiles(Dictionary& dictionary, const std::string& identity, const Matches& matchesIdentity);
  // identity from "service:" + identity, "service:" + serviceName, then the keys (in order) that name the
  // receiver themselves or after "service:".
  static void migrateCodecs(Dictionary& dictionary, const std::string& identity, const std::string& serviceName,
                            const Matches& matchesIdentity);
  // The codec entry of a stored reference and receiver address; none when both are empty.
  static std::optional<std::string> codecKey(const std::string& identity, const std::string& receiverIP);
};
