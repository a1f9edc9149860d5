#include "platform/display/monitor_owner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <string_view>

namespace qv::display {
namespace {

constexpr std::string_view kPrefix = "QV-";

// A process of this user that still runs; a pid taken over by another user's process counts as ended, and
// so does one that died but was not yet reaped.
bool runsAsThisUser(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::getuid()) return false;
  std::ifstream file(folder + "/stat");
  const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // "pid (command) state …": the command may hold anything, so the state follows its last ')'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state != 'Z' && state != 'X';
}

// The pid a monitor name of ours carries; 0 for any other name.
pid_t monitorOwner(const std::string& name) {
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
  const char* first = name.data() + kPrefix.size();
  const char* last = name.data() + name.size();
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(first, last, pid);
  if (error != std::errc{} || end == first || end == last || *end != '-' || pid <= 0) return 0;
  return pid;
}

}  // namespace

std::string ownMonitorName(DisplayID id, std::uint32_t generation) {
  return std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(id) + "-g" +
         std::to_string(generation);
}

bool isLeftoverMonitorName(const std::string& name) {
  const pid_t owner = monitorOwner(name);
  return owner != 0 && !runsAsThisUser(owner);
}

}  // namespace qv::display
