#include "receiver/discovery/sender_roster.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool before(const kx_roster_entry& a, const kx_roster_entry& b) {
  if ((a.paired != 0) != (b.paired != 0)) return a.paired != 0;
  const int by_name = strcasecmp(a.name, b.name);
  if (by_name != 0) return by_name < 0;
  return strcasecmp(a.sender_id, b.sender_id) < 0;
}

void set_target(kx_sender_roster* roster, const char* id) {
  std::snprintf(roster->target, sizeof roster->target, "%s", id);
}

bool same_content(const kx_roster_entry& a, const kx_roster_entry& b) {
  return std::strcmp(a.service_key, b.service_key) == 0 && std::strcmp(a.sender_id, b.sender_id) == 0 &&
         std::strcmp(a.name, b.name) == 0 && std::strcmp(a.address, b.address) == 0 && a.busy == b.busy &&
         a.paired == b.paired;
}

}  // namespace

void kx_sender_roster_clear(kx_sender_roster* roster) { *roster = kx_sender_roster{}; }

void kx_sender_roster_sort(kx_sender_roster* roster) {
  std::stable_sort(roster->entries, roster->entries + roster->count, before);
}

int kx_sender_roster_target_index(const kx_sender_roster* roster) {
  if (roster->target[0] == '\0') return -1;
  for (int i = 0; i < roster->count; ++i) {
    if (strcasecmp(roster->entries[i].sender_id, roster->target) == 0) return i;
  }
  return -1;
}

void kx_sender_roster_choose(kx_sender_roster* roster, int index) {
  if (index < 0 || index >= roster->count) {
    roster->target[0] = '\0';
    roster->auto_choice = true;
  } else {
    set_target(roster, roster->entries[index].sender_id);
    roster->auto_choice = false;
  }
  ++roster->generation;
}

void kx_sender_roster_cycle(kx_sender_roster* roster, int direction) {
  const int count = roster->count;
  if (count == 0) return;
  const int found = kx_sender_roster_target_index(roster);
  const int current = found >= 0 ? found : count;
  const int next = direction >= 0 ? (current + 1) % (count + 1) : (current + count) % (count + 1);
  kx_sender_roster_choose(roster, next);
}

int kx_sender_roster_upsert(kx_sender_roster* roster, const kx_roster_entry& entry, bool* is_new) {
  *is_new = false;
  int index = -1;
  for (int i = 0; i < roster->count && index < 0; ++i) {
    const kx_roster_entry& e = roster->entries[i];
    if (strcasecmp(e.sender_id, entry.sender_id) == 0 || std::strcmp(e.service_key, entry.service_key) == 0) index = i;
  }
  if (index < 0) {
    if (roster->count >= KX_ROSTER_MAX) return -1;
    index = roster->count++;
    *is_new = true;
  } else if (same_content(roster->entries[index], entry)) {
    return 0;
  }
  roster->entries[index] = entry;
  kx_sender_roster_sort(roster);
  return 1;
}

int kx_sender_roster_remove(kx_sender_roster* roster, const char* service_key) {
  for (int i = 0; i < roster->count; ++i) {
    if (std::strcmp(roster->entries[i].service_key, service_key) != 0) continue;
    const bool was_target = roster->target[0] != '\0' && strcasecmp(roster->entries[i].sender_id, roster->target) == 0;
    std::copy(roster->entries + i + 1, roster->entries + roster->count, roster->entries + i);
    --roster->count;
    roster->entries[roster->count] = kx_roster_entry{};
    if (was_target) {
      if (roster->count == 0 || roster->auto_choice) {
        roster->target[0] = '\0';
      } else {
        set_target(roster, roster->entries[0].sender_id);
      }
    }
    ++roster->generation;
    return 1;
  }
  return 0;
}
