#pragma once
// The receiver's preferences in the defaults domain "com.quorvastine.receiver".

#include <cstddef>

namespace qv::defaults {
class Domain;
}

inline constexpr const char* KX_PREFS_DOMAIN = "com.quorvastine.receiver";
inline constexpr const char* KX_PREFS_RECEIVER_ID = "receiverID";
inline constexpr std::size_t KX_UUID_CHARS = 36;

// Who this receiver is to senders.
struct kx_receiver_identity {
  char receiver_id[64] = {};
  char instance_name[128] = {};
};

// The stored receiver ID in canonical upper-case form; a missing or malformed one is replaced by a new
// UUID, which is stored. `out` is left empty when the new ID could not be stored. 0 when an ID exists.
int kx_prefs_receiver_id(qv::defaults::Domain& domain, char* out, std::size_t size);
