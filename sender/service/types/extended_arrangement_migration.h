#pragma once
// Finds the saved position of a receiver's extended display for one panel size, taking over an entry
// saved under one of the receiver's older identities.

#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/defaults.h"

class KXExtendedArrangementMigration {
 public:
  KXExtendedArrangementMigration() = delete;

  // The identity with every run of characters outside [A-Za-z0-9._-] replaced by one "-".
  static std::string sanitized(const std::string& identity);
  // prefix + "." + sanitized identity + "." + width + "x" + height.
  static std::string key(const std::string& prefix, const std::string& identity, long long width, long long height);
  // The dictionary under the current key; else the first legacy one holding integer "dx" and "dy" (or
  // "x" and "y"), after copying it to the current key; else none.
  static std::optional<qv::defaults::Dictionary> load(qv::defaults::Domain& defaults, const std::string& prefix,
                                                      const std::string& identity,
                                                      const std::vector<std::string>& legacyIdentities,
                                                      long long width, long long height);
};
