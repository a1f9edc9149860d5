#include "receiver/menu/power_system.h"

#include <unistd.h>

#include <memory>

#include "platform/power/activity.h"
#include "platform/power/idle_inhibitor.h"
#include "platform/power/sleep_inhibitor.h"
#include "platform/power/x_display_wake.h"

namespace {

constexpr const char* kApplication = "Quorvastine Receiver";
constexpr const char* kDisplayReason = "Quorvastine Receiver keeping iMac awake and preventing auto-lock";
constexpr const char* kSystemReason = "Quorvastine Receiver keeping iMac reachable for display connections";

// What the display assertion holds: the desktop's inhibit cookie and the X blanking suspension.
struct display_hold {
  std::uint32_t cookie = 0;
  std::unique_ptr<qv::power::BlankingSuspension> blanking;
  std::uint32_t id = 0;
};

display_hold& display() {
  static display_hold d;
  return d;
}

std::uint32_t hold_display(void*) {
  display_hold& d = display();
  d.cookie = qv::power::inhibitIdle(kApplication, kDisplayReason);
  d.blanking = qv::power::BlankingSuspension::begin();
  if (d.cookie == 0 && !d.blanking) return 0;
  static std::uint32_t next_id = 0;
  d.id = ++next_id;
  return d.id;
}

void release_display(void*, std::uint32_t) {
  display_hold& d = display();
  if (d.cookie != 0) qv::power::uninhibitIdle(d.cookie);
  d.cookie = 0;
  d.blanking.reset();
  d.id = 0;
}

// The ID is the inhibitor's descriptor + 1.
std::uint32_t hold_system(void*) {
  const int fd = qv::power::inhibitIdleSleep(kApplication, kSystemReason);
  return fd < 0 ? 0 : static_cast<std::uint32_t>(fd) + 1;
}

void release_system(void*, std::uint32_t id) { close(static_cast<int>(id - 1)); }

void declare_activity(void*) {
  qv::power::simulateUserActivity();
  qv::power::declareUserActivity();
}

}  // namespace

kx_power_backend kx_power_system_backend() {
  return {hold_display, release_display, hold_system, release_system, declare_activity, nullptr};
}
