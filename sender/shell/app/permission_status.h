#pragma once
// The answer to "--permission-status": one line with the three grants of this desktop, found without
// asking the user and without touching any lock, file or setting.

#include <string>
#include <vector>

inline constexpr const char* kPermissionStatusArgument = "--permission-status";

bool kxAsksPermissionStatus(const std::vector<std::string>& arguments);
// "KX_PERMISSION_STATUS:screen_recording=S:accessibility=A:input_monitoring=I" with 1 or 0 each.
std::string kxPermissionStatusLine(bool screenRecording, bool accessibility, bool inputMonitoring);
// The line for this process's display (all 0 when none opens).
std::string kxCurrentPermissionStatusLine();
