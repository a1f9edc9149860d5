// The sender roster: order, cycling through the senders and the automatic choice, removal of the target.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "receiver/discovery/sender_roster.h"

namespace {

kx_roster_entry entry(const char* id, const char* name, bool paired = false) {
  kx_roster_entry e{};
  std::snprintf(e.service_key, sizeof e.service_key, "svc-%s", id);
  std::snprintf(e.sender_id, sizeof e.sender_id, "%s", id);
  std::snprintf(e.name, sizeof e.name, "%s", name);
  e.paired = paired ? 1 : 0;
  return e;
}

std::vector<std::string> ids(const kx_sender_roster& r) {
  std::vector<std::string> out;
  for (int i = 0; i < r.count; ++i) out.emplace_back(r.entries[i].sender_id);
  return out;
}

void add(kx_sender_roster* r, const kx_roster_entry& e) {
  bool is_new = false;
  ASSERT_GE(kx_sender_roster_upsert(r, e, &is_new), 0);
}

TEST(SenderRoster, PairedFirstThenNameThenIdIgnoringCase) {
  kx_sender_roster r;
  add(&r, entry("c3", "beta"));
  add(&r, entry("b2", "Alpha"));
  add(&r, entry("a1", "zeta", true));
  add(&r, entry("A0", "alpha"));
  EXPECT_EQ(ids(r), (std::vector<std::string>{"a1", "A0", "b2", "c3"}));
}

TEST(SenderRoster, CyclingVisitsEachSenderThenTheAutomaticChoice) {
  kx_sender_roster r;
  add(&r, entry("A", "a"));
  add(&r, entry("B", "b"));
  std::snprintf(r.target, sizeof r.target, "a");  // matched case-insensitively
  const char* forward[] = {"B", "", "A", "B"};
  for (const char* want : forward) {
    kx_sender_roster_cycle(&r, +1);
    EXPECT_STREQ(r.target, want);
    EXPECT_EQ(r.auto_choice, want[0] == '\0');
  }
  kx_sender_roster_cycle(&r, -1);
  EXPECT_STREQ(r.target, "A");
  kx_sender_roster_cycle(&r, -1);
  EXPECT_STREQ(r.target, "");
  EXPECT_TRUE(r.auto_choice);

  kx_sender_roster empty;
  kx_sender_roster_cycle(&empty, +1);
  EXPECT_EQ(empty.generation, 0u);
  EXPECT_FALSE(empty.auto_choice);
}

TEST(SenderRoster, RemovingTheTargetMovesItUnlessTheAutomaticChoiceIsSelected) {
  struct Case {
    bool auto_choice;
    const char* after;
  };
  for (const Case c : {Case{false, "B"}, Case{true, ""}}) {
    kx_sender_roster r;
    add(&r, entry("A", "a"));
    add(&r, entry("B", "b"));
    std::snprintf(r.target, sizeof r.target, "A");
    r.auto_choice = c.auto_choice;
    const auto generation = r.generation;
    EXPECT_EQ(kx_sender_roster_remove(&r, "svc-A"), 1);
    EXPECT_STREQ(r.target, c.after);
    EXPECT_GT(r.generation, generation);
    EXPECT_EQ(ids(r), std::vector<std::string>{"B"});
  }
  kx_sender_roster r;
  add(&r, entry("A", "a"));
  std::snprintf(r.target, sizeof r.target, "A");
  EXPECT_EQ(kx_sender_roster_remove(&r, "svc-A"), 1);
  EXPECT_STREQ(r.target, "");
  EXPECT_EQ(kx_sender_roster_remove(&r, "svc-A"), 0);
}

TEST(SenderRoster, UpdatesInPlaceAndIgnoresASeventeenthSender) {
  kx_sender_roster r;
  bool is_new = false;
  EXPECT_EQ(kx_sender_roster_upsert(&r, entry("A", "a"), &is_new), 1);
  EXPECT_TRUE(is_new);
  EXPECT_EQ(kx_sender_roster_upsert(&r, entry("a", "a"), &is_new), 1);  // same sender, ID in other case
  EXPECT_FALSE(is_new);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(kx_sender_roster_upsert(&r, entry("a", "a"), &is_new), 0);  // nothing changed
  for (int i = 1; i < KX_ROSTER_MAX; ++i) add(&r, entry(std::to_string(i).c_str(), "x"));
  EXPECT_EQ(r.count, KX_ROSTER_MAX);
  EXPECT_EQ(kx_sender_roster_upsert(&r, entry("extra", "x"), &is_new), -1);
  EXPECT_EQ(r.count, KX_ROSTER_MAX);
}

TEST(SenderRoster, ChoosingAnIndexOutsideTheRosterSelectsTheAutomaticChoice) {
  kx_sender_roster r;
  add(&r, entry("A", "a"));
  kx_sender_roster_choose(&r, 0);
  EXPECT_STREQ(r.target, "A");
  EXPECT_FALSE(r.auto_choice);
  kx_sender_roster_choose(&r, 5);
  EXPECT_STREQ(r.target, "");
  EXPECT_TRUE(r.auto_choice);
}

}  // namespace
