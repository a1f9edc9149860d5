// Refusals reach the log as one line a second at most, each with the counts since the line before.

#include "receiver/session/refusal_tally.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Step {
  std::uint64_t now_ms;
  int address_limit;  // refusals of each kind added before the line is asked for
  int idle;
  std::string line;  // what the tally writes then; empty for none
};

TEST(RefusalTally, OneLineASecondWithTheCountsSinceTheLast) {
  const Step steps[] = {
      {1000, 0, 0, ""},  // nothing refused, nothing written
      {1000, 1, 0, "refused 1 unauthenticated connection since the last report: 1 over the per-address limit"},
      {1001, 5, 2, ""},
      {1999, 0, 0, ""},
      {2000, 1, 0,
       "refused 8 unauthenticated connections since the last report: 6 over the per-address limit, "
       "2 idle longest in a full pool"},
      {2500, 0, 0, ""},
      {9000, 0, 0, ""},  // the counts were cleared with the last line
      {9000, 0, 3, "refused 3 unauthenticated connections since the last report: 3 idle longest in a full pool"},
      {8000, 0, 1, "refused 1 unauthenticated connection since the last report: 1 idle longest in a full pool"},
  };
  kx_refusal_tally tally;
  for (const Step& step : steps) {
    for (int i = 0; i < step.address_limit; ++i) kx_refusal_tally_add(&tally, KX_REFUSAL_ADDRESS_LIMIT);
    for (int i = 0; i < step.idle; ++i) kx_refusal_tally_add(&tally, KX_REFUSAL_IDLE);
    EXPECT_EQ(kx_refusal_tally_take_line(&tally, step.now_ms), step.line) << "at " << step.now_ms << " ms";
  }
}

}  // namespace
