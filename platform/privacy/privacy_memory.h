#pragma once
// Privacy answers set by a test; probes wait until the test finishes them.

#include <optional>
#include <string>
#include <vector>

#include "platform/privacy/privacy_access.h"

namespace qv::privacy {

class MemoryPrivacyAccess final : public PrivacyAccess {
 public:
  Grants check() override { return grants; }
  Grants requestInputMonitoring() override {
    ++inputMonitoringRequests;
    return grants;
  }
  void probeScreenContent(ProbeCompletion done) override;

  // Runs every waiting probe's completion with `failure`; returns how many ran.
  int finishProbes(std::optional<std::string> failure = std::nullopt);

  Grants grants;
  int inputMonitoringRequests = 0;
  int probesStarted = 0;

 private:
  std::vector<ProbeCompletion> waiting_;
};

}  // namespace qv::privacy
