#include "platform/capture/grab_pacer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::capture {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kInterval = 16 * kMs;

// A script on a made-up clock: each step either asks how long to wait or records what the loop did.
struct Step {
  enum Kind { ask, grab, idle } kind;
  std::int64_t atMs;
  bool changes = false;
  std::int64_t expectedWaitNs = 0;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
};

TEST(GrabPacerTest, GrabsAChangeAtOnceUnlessTheLastGrabIsCloserThanTheInterval) {
  const std::vector<Case> cases = {
      {"the first grab waits for a change, then goes at once",
       {{Step::ask, 0, false, -1}, {Step::ask, 5, true, 0}}},
      {"a change soon after a grab waits for the rest of the interval",
       {{Step::grab, 100}, {Step::ask, 104, true, 12 * kMs}, {Step::ask, 116, true, 0}}},
      {"an idle report does not restart the interval: a change after it goes at once",
       {{Step::grab, 100}, {Step::ask, 110, false, 6 * kMs}, {Step::idle, 116},
        {Step::ask, 117, false, -1}, {Step::ask, 120, true, 0}}},
      {"a busy screen whose changes come slower than the interval is grabbed as each arrives",
       {{Step::grab, 100}, {Step::idle, 116}, {Step::ask, 133, true, 0}, {Step::grab, 133},
        {Step::idle, 149}, {Step::ask, 166, true, 0}}},
      {"a grab that delivered nothing still spaces the retry",
       {{Step::grab, 100}, {Step::ask, 100, true, kInterval}}},
  };
  for (const Case& c : cases) {
    GrabPacer pacer(kInterval);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      switch (step.kind) {
        case Step::ask:
          EXPECT_EQ(pacer.waitNs(step.atMs * kMs, step.changes), step.expectedWaitNs) << c.name << ", step " << i;
          break;
        case Step::grab: pacer.grabbed(step.atMs * kMs); break;
        case Step::idle: pacer.idleReported(); break;
      }
    }
  }
}

}  // namespace
}  // namespace qv::capture
