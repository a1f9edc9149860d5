#include "platform/power/activity.h"

#include "platform/log/log.h"
#include "platform/power/idle_inhibitor.h"
#include "platform/power/x_display_wake.h"

namespace qv::power {

namespace {

const log::Logger& logger() {
  static const log::Logger instance("com.quorvastine.platform", "power");
  return instance;
}

constexpr char kApplicationName[] = "Quorvastine";

class DesktopActivity final : public ActivityToken {
 public:
  DesktopActivity(std::uint32_t cookie, std::unique_ptr<BlankingSuspension> blanking)
      : cookie_(cookie), blanking_(std::move(blanking)) {}
  ~DesktopActivity() override {
    if (cookie_ != 0) uninhibitIdle(cookie_);
  }
  bool inhibitsIdle() const override { return cookie_ != 0; }
  bool keepsDisplayOn() const override { return blanking_ != nullptr; }

 private:
  std::uint32_t cookie_;
  std::unique_ptr<BlankingSuspension> blanking_;
};

}  // namespace

std::unique_ptr<ActivityToken> beginActivity(const std::string& reason, bool keepDisplayAwake) {
  const std::uint32_t cookie = inhibitIdle(kApplicationName, reason);
  std::unique_ptr<BlankingSuspension> blanking = keepDisplayAwake ? BlankingSuspension::begin() : nullptr;
  if (cookie == 0 && !blanking) {
    logger().notice("power: no idle inhibitor or screen-saver control available; the desktop may idle");
  }
  return std::make_unique<DesktopActivity>(cookie, std::move(blanking));
}

int declareUserActivity() {
  if (wakeXDisplay()) return 0;
  logger().notice("power: no X display to wake");
  return 1;
}

}  // namespace qv::power
