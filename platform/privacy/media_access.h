#pragma once
// Whether the user has decided on this program's use of the camera and the microphone. Linux asks no one:
// device access is settled by the device files, so the system's answer is never "undetermined". The fake
// lets tests play a permission prompt.

#include <map>

namespace qv::privacy {

enum class MediaKind { camera, microphone };
enum class MediaAuthorization { undetermined, denied, granted };

class MediaAccess {
 public:
  virtual ~MediaAccess() = default;
  virtual MediaAuthorization authorization(MediaKind kind) const = 0;
};

// Granted for both kinds.
const MediaAccess& systemMediaAccess();

class FakeMediaAccess final : public MediaAccess {
 public:
  MediaAuthorization authorization(MediaKind kind) const override;
  void set(MediaKind kind, MediaAuthorization authorization) { answers_[kind] = authorization; }

 private:
  std::map<MediaKind, MediaAuthorization> answers_;  // missing: undetermined
};

}  // namespace qv::privacy
