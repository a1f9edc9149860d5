#include "sender/service/receiver_preference_migration.h"

#include "sender/service/types/receiver_record.h"
#include "sender/texts/plain_text.h"

void KXReceiverPreferenceMigration::copyIfMissing(const std::string& key, const std::vector<std::string>& candidates,
                                                  Dictionary& dictionary) {
  if (dictionary.contains(key)) return;
  for (const std::string& candidate : candidates) {
    if (const auto it = dictionary.find(candidate); it != dictionary.end()) {
      dictionary.emplace(key, it->second);
      return;
    }
  }
}

void KXReceiverPreferenceMigration::migrateProfiles(Dictionary& dictionary, const std::string& identity,
                                                    const Matches& matchesIdentity) {
  std::vector<std::string> candidates;
  for (const auto& [key, value] : dictionary)  // std::map: ascending key order
    if (key.starts_with("id:") && matchesIdentity(key.substr(3))) candidates.push_back(key);
  copyIfMissing("id:" + identity, candidates, dictionary);
}

void KXReceiverPreferenceMigration::migrateCodecs(Dictionary& dictionary, const std::string& identity,
                                                  const std::string& serviceName, const Matches& matchesIdentity) {
  std::vector<std::string> candidates = {"service:" + identity, "service:" + serviceName};
  for (const auto& [key, value] : dictionary)
    if (matchesIdentity(key) || (key.starts_with("service:") && matchesIdentity(key.substr(8))))
      candidates.push_back(key);
  copyIfMissing(identity, candidates, dictionary);
}

std::optional<std::string> KXReceiverPreferenceMigration::codecKey(const std::string& identity,
                                                                   const std::string& receiverIP) {
  const std::string reference(kxTrimmedText(identity));
  if (reference.starts_with("receiver:") || reference.starts_with("service:")) return reference;
  if (const std::string uuid = canonicalUUID(reference); !uuid.empty()) return "receiver:" + uuid;
  std::size_t start = 0;
  while (start <= reference.size()) {
    const std::size_t bar = reference.find('|', start);
    const std::string piece = reference.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!piece.empty()) return "service:" + piece;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  const std::string address(kxTrimmedText(receiverIP));
  if (address.empty()) return std::nullopt;
  return "ip:" + address;
}
