#include "sender/shell/app/remote_desktop_viewers.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <system_error>

bool kxRemoteDesktopViewerRunning(const std::filesystem::path& procRoot) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(procRoot, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    std::ifstream comm(it->path() / "comm");
    std::string command;
    if (!std::getline(comm, command)) continue;
    if (std::find(kRemoteDesktopViewerNames.begin(), kRemoteDesktopViewerNames.end(), command) !=
        kRemoteDesktopViewerNames.end())
      return true;
  }
  return false;
}
