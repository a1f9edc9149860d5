#include "platform/privacy/privacy_memory.h"

namespace qv::privacy {

void MemoryPrivacyAccess::probeScreenContent(ProbeCompletion done) {
  ++probesStarted;
  waiting_.push_back(std::move(done));
}

int MemoryPrivacyAccess::finishProbes(std::optional<std::string> failure) {
  std::vector<ProbeCompletion> waiting = std::move(waiting_);
  waiting_.clear();
  for (ProbeCompletion& done : waiting) done(failure);
  return static_cast<int>(waiting.size());
}

}  // namespace qv::privacy
