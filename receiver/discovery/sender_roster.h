#pragma once
// The senders that accept connect requests, as the sender picker lists them: at most 16, paired ones
// first, and the target chosen among them (or the automatic choice: any sender may answer).

#include <cstddef>
#include <cstdint>

inline constexpr int KX_ROSTER_MAX = 16;
inline constexpr std::size_t KX_ROSTER_KEY_CHARS = 128;
inline constexpr std::size_t KX_ROSTER_ID_CHARS = 32;
inline constexpr std::size_t KX_ROSTER_NAME_CHARS = 96;
inline constexpr std::size_t KX_ROSTER_ADDRESS_CHARS = 64;

struct kx_roster_entry {
  char service_key[KX_ROSTER_KEY_CHARS];  // the service name, or the sender ID when the name is empty
  char sender_id[KX_ROSTER_ID_CHARS];
  char name[KX_ROSTER_NAME_CHARS];
  char address[KX_ROSTER_ADDRESS_CHARS];
  std::int32_t busy;
  std::int32_t paired;
};

struct kx_sender_roster {
  kx_roster_entry entries[KX_ROSTER_MAX] = {};
  int count = 0;
  char target[KX_ROSTER_ID_CHARS] = {};  // empty: no target
  bool auto_choice = false;
  std::uint64_t generation = 0;
};

// Roster, target, automatic choice and generation back to empty.
void kx_sender_roster_clear(kx_sender_roster* roster);
// Paired before unpaired, then by name, then by sender ID (both case-insensitive, ascending).
void kx_sender_roster_sort(kx_sender_roster* roster);
// Steps through the entries and one more position, the automatic choice; +1 next, -1 previous.
void kx_sender_roster_cycle(kx_sender_roster* roster, int direction);
// The entry whose sender ID equals the target (case-insensitive), or -1.
int kx_sender_roster_target_index(const kx_sender_roster* roster);
// Makes the picker's index the target; an index outside the roster selects the automatic choice.
void kx_sender_roster_choose(kx_sender_roster* roster, int index);

// Adds or updates the entry of `entry`'s sender (same ID, or same service key) and sorts. 1 when the roster
// changed (with *is_new telling whether the entry was appended), 0 when nothing changed, -1 when the roster
// is full.
int kx_sender_roster_upsert(kx_sender_roster* roster, const kx_roster_entry& entry, bool* is_new);
// Removes the entry with that service key; a removed target moves to the first entry unless the automatic
// choice is selected or the roster is empty. 1 when an entry was removed.
int kx_sender_roster_remove(kx_sender_roster* roster, const char* service_key);
