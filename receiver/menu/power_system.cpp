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

}  // namespace

// What the display assertion holds: the desktop's inhibit cookie and the X blanking suspension.
struct kx_power_system {
  std::uint32_t cookie = 0;
  std::unique_ptr<qv::power::BlankingSuspension> blanking;
  std::uint32_t id = 0;
  std::uint32_t last_id = 0;
};

void kx_power_system_deleter::operator()(kx_power_system* system) const { delete system; }

namespace {

std::uint32_t hold_display(void* arg) {
  kx_power_system& d = *static_cast<kx_power_system*>(arg);
  d.cookie = qv::power::inhibitIdle(kApplication, kDisplayReason);
  d.blanking = qv::power::BlankingSuspension::begin();
  if (d.cookie == 0 && !d.blanking) return 0;
  d.id = ++d.last_id;
  return d.id;
}

void release_display(void* arg, std::uint32_t) {
  kx_power_system& d = *static_cast<kx_power_system*>(arg);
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

void kx_power_use_system_backend(kx_power_context* power) {
  auto system = std::unique_ptr<kx_power_system, kx_power_system_deleter>(new kx_power_system);
  kx_receiver_set_power_backend(power,
                                {hold_display, release_display, hold_system, release_system, declare_activity, system.get()});
  power->system = std::move(system);
}
