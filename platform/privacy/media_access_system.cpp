#include "platform/privacy/media_access.h"

namespace qv::privacy {
namespace {

class SystemMediaAccess final : public MediaAccess {
 public:
  MediaAuthorization authorization(MediaKind) const override { return MediaAuthorization::granted; }
};

}  // namespace

const MediaAccess& systemMediaAccess() {
  static const SystemMediaAccess access;
  return access;
}

}  // namespace qv::privacy
