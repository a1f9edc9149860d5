#pragma once
// Whether the user has decided on this program's use of the camera and the microphone. Linux asks no one:
// device access is settled by the device files, so the system's answer is never "undetermined".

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

}  // namespace qv::privacy
