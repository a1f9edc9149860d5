// The stored arrangement entry: what reads back in which form, and which keys name a receiver.
#include <gtest/gtest.h>

#include <limits>

#include "sender/display/extended_arrangement_entry.h"

namespace {

using qv::defaults::Dictionary;
namespace Entry = KXExtendedArrangementEntry;

TEST(ExtendedArrangementEntry, ReadsTheOffsetFormFirstAndRefusesWhatDoesNotFit) {
  const std::int64_t tooLarge = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  struct Case {
    const char* what;
    Dictionary entry;
    std::optional<KXSavedExtendedDisplayArrangement> expected;
  };
  const std::vector<Case> cases = {
      {"both pairs", Entry::make(10, -20, 30, 40), KXSavedExtendedDisplayArrangement{10, -20, true}},
      {"absolute only", {{"x", -5}, {"y", 7}}, KXSavedExtendedDisplayArrangement{-5, 7, false}},
      {"half an offset", {{"dx", 1}, {"x", 2}, {"y", 3}}, KXSavedExtendedDisplayArrangement{2, 3, false}},
      {"texts", {{"dx", "1"}, {"dy", "2"}}, std::nullopt},
      {"reals", {{"x", 1.0}, {"y", 2.0}}, std::nullopt},
      {"offset beyond 32 bits", {{"dx", tooLarge}, {"dy", 0}, {"x", 4}, {"y", 5}},
       KXSavedExtendedDisplayArrangement{4, 5, false}},
      {"nothing usable", {{"dx", tooLarge}, {"dy", 0}}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = Entry::read(c.entry);
    ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.what;
    if (!read) continue;
    EXPECT_EQ(read->x, c.expected->x) << c.what;
    EXPECT_EQ(read->y, c.expected->y) << c.what;
    EXPECT_EQ(read->isOffset, c.expected->isOffset) << c.what;
  }
}

TEST(ExtendedArrangementEntry, AKeyNamesAReceiverOnlyAsAWhole) {
  const std::string prefix = "com.quorvastine.sender.extended-arrangement.";
  struct Case {
    std::string key;
    std::string name;
    bool names;
  };
  const std::vector<Case> cases = {
      {prefix + "receiver-A.5120x2880", "A", true},
      {prefix + "service-A.2560x1440", "A", true},
      {prefix + "A.2560x1440", "A", true},
      {prefix + "receiver-A.5120x2880", "receiver-A", true},
      {prefix + "address-10.0.0.5.5120x2880", "10.0.0.5", true},
      {prefix + "receiver-AB.5120x2880", "A", false},
      {prefix + "receiver-A-2.5120x2880", "A", false},
      {prefix + "receiver-BA.5120x2880", "A", false},
      {prefix + "address-10.0.0.50.5120x2880", "10.0.0.5", false},
      {prefix + "other-A.5120x2880", "A", false},
      {prefix + "receiver-A", "A", false},
      {prefix + "receiver-A.big", "A", false},
      {"com.quorvastine.sender.extended-arrangementX.receiver-A.5120x2880", "A", false},
      {prefix + "receiver-A.5120x2880", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Entry::keyNamesReceiver(c.key, c.name), c.names) << c.key << " / " << c.name;
}

}  // namespace
