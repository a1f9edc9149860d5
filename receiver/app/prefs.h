#pragma once
// The receiver's preferences in the defaults domain "com.quorvastine.receiver".

#include <cstddef>

#include "receiver/context/app_state.h"

namespace qv::defaults {
class Domain;
}

inline constexpr const char* KX_PREFS_RECEIVER_ID = "receiverID";
inline constexpr std::size_t KX_UUID_CHARS = 36;

// The stored receiver ID in canonical upper-case form; a missing or malformed one is replaced by a new
// UUID, which is stored. `out` is left empty when the new ID could not be stored. 0 when an ID exists.
int kx_prefs_receiver_id(qv::defaults::Domain& domain, char* out, std::size_t size);
