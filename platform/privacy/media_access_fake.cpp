#include "platform/privacy/media_access.h"

namespace qv::privacy {

MediaAuthorization FakeMediaAccess::authorization(MediaKind kind) const {
  const auto it = answers_.find(kind);
  return it == answers_.end() ? MediaAuthorization::undetermined : it->second;
}

}  // namespace qv::privacy
