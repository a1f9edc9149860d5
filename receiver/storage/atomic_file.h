#pragma once
// Atomic replacement of a small private file.

#include <cstddef>

inline constexpr std::size_t KX_SEC_MAX_FILE_PATH = 559;

// Writes the bytes to "<path>.tmp.<pid>" (created exclusively, mode 0600, never through a symbolic link),
// syncs it and renames it onto `path`. 0, or -1 with nothing left behind but the old file.
[[nodiscard]] int write_file_atomic_0600(const char* path, const void* bytes, std::size_t len);
