#pragma once
// Media permissions a test sets, so that it can play a permission prompt; unset kinds stay undetermined.

#include <map>

#include "platform/privacy/media_access.h"

namespace qv::privacy {

class FakeMediaAccess final : public MediaAccess {
 public:
  MediaAuthorization authorization(MediaKind kind) const override {
    const auto it = answers_.find(kind);
    return it == answers_.end() ? MediaAuthorization::undetermined : it->second;
  }
  void set(MediaKind kind, MediaAuthorization authorization) { answers_[kind] = authorization; }

 private:
  std::map<MediaKind, MediaAuthorization> answers_;
};

}  // namespace qv::privacy
