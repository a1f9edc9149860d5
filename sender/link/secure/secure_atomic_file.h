#pragma once
// Replaces a file atomically with content that only its owner may read.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace KZSecureAtomicFile {

// Writes `content` to a new exclusive temporary file beside `target` (mode 0600, never through a symbolic
// link), flushes it to disk and renames it over `target`. On failure `target` is untouched, the temporary
// file is removed and the reason returned.
std::error_code write0600(const std::filesystem::path& target, std::string_view content);

}  // namespace KZSecureAtomicFile
