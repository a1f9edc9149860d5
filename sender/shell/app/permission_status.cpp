#include "sender/shell/app/permission_status.h"

#include <algorithm>

#include "platform/privacy/input_access.h"
#include "platform/privacy/screen_capture_access.h"

bool kxAsksPermissionStatus(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), kPermissionStatusArgument) != arguments.end();
}

std::string kxPermissionStatusLine(bool screenRecording, bool accessibility, bool inputMonitoring) {
  auto digit = [](bool granted) { return granted ? "1" : "0"; };
  return std::string("KX_PERMISSION_STATUS:screen_recording=") + digit(screenRecording) + ":accessibility=" +
         digit(accessibility) + ":input_monitoring=" + digit(inputMonitoring);
}

std::string kxCurrentPermissionStatusLine() {
  const qv::privacy::InputAccess input = qv::privacy::checkInputAccess();
  return kxPermissionStatusLine(qv::privacy::checkScreenCaptureAccess().granted(), input.accessibility(),
                                input.inputMonitoring());
}
