#pragma once
// The receiver's private files (identity, trust list, settings), read and replaced through the platform's
// private storage: ours, regular, never a link, 0600, replaced atomically.

#include <cstddef>
#include <string>

// Writes the bytes through an exclusive temporary in the same folder (mode 0600, never through a link),
// syncs it and renames it onto `path`. 0, or -1 (with a line on standard error) and the old file as it was.
[[nodiscard]] int write_file_atomic_0600(const char* path, const void* bytes, std::size_t len);

// Reads the whole file: 0; 1 when there is none; -1 when it cannot be read or is refused (another user's,
// writable by others, a link or not a regular file), with a line on standard error and the file left alone.
[[nodiscard]] int read_private_file(const std::string& path, std::string& contents);
