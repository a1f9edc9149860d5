#pragma once
// One receiver per data folder for each user: a lock file in the runtime folder, named for the folder's
// device and inode, held with flock while the receiver runs, so that a receiver that crashes frees it.

#include <string>

inline constexpr int KX_INSTANCE_LOCK_HELD = -2;

// Takes the lock of `folder` (created private when missing). The lock's descriptor; KX_INSTANCE_LOCK_HELD
// when another receiver holds it; -1 when the folders or the lock file cannot be used (after a line on
// standard error).
[[nodiscard]] int kx_instance_lock_acquire(const std::string& folder);
// Frees a lock taken by kx_instance_lock_acquire; a negative value does nothing.
void kx_instance_lock_release(int fd);
