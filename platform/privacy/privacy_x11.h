#pragma once
// Privacy checks on an X display: screen capture with MIT-SHM, XFIXES and DAMAGE, accessibility with
// XTEST, input monitoring with XInput 2. The probe lists the display's RandR monitors on a worker thread.

#include <memory>
#include <string>

#include "platform/dispatch/serial_queue.h"
#include "platform/privacy/privacy_access.h"

namespace qv::privacy {

class X11PrivacyAccess final : public PrivacyAccess {
 public:
  // `display` empty: $DISPLAY.
  explicit X11PrivacyAccess(std::string display = {});

  Grants check() override;
  Grants requestInputMonitoring() override;
  void probeScreenContent(ProbeCompletion done) override;

 private:
  std::string display_;
  std::unique_ptr<dispatch::SerialQueue> probeQueue_;
};

}  // namespace qv::privacy
