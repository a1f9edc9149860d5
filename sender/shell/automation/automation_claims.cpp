#include "sender/shell/automation/automation_claims.h"

#include <map>

namespace {

struct Claims {
  std::uint64_t last = 0;
  std::map<QUuid, std::uint64_t> newest;
};

Claims& claims() {
  static Claims instance;
  return instance;
}

}  // namespace

std::uint64_t KXAutomationClaims::claim(const QUuid& session) {
  Claims& all = claims();
  all.newest[session] = ++all.last;
  return all.last;
}

bool KXAutomationClaims::isNewest(const QUuid& session, std::uint64_t number) {
  return number != 0 && newest(session) == number;
}

std::uint64_t KXAutomationClaims::newest(const QUuid& session) {
  const auto found = claims().newest.find(session);
  return found == claims().newest.end() ? 0 : found->second;
}
