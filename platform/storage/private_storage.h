#pragma once
// Private folders and files for identities, trust lists and settings. A folder is ours alone: created
// 0700, checked through an open handle (never by name after the fact), refused when another user owns it
// or when group or other may write to it; read and search bits for group or other are taken away. Files
// are replaced through an exclusive temporary that never follows a link, synced, renamed over the target,
// and the folder synced, so a crash leaves either the old or the new content. Every refusal and every
// tightened mode is logged with the path.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::storage {

// Creates `folder` and its missing parents (mode 0700) and checks the folder itself as above.
std::error_code makePrivateFolder(const std::filesystem::path& folder);

// Replaces folder/fileName with `contents` (mode 0600). The temporary is `temporaryName` when given (it
// must not exist: a stale one fails the write rather than being followed or reused), else a random name.
// The folder is checked first. On failure the previous file is untouched and the temporary removed.
std::error_code replacePrivateFile(const std::filesystem::path& folder, const std::string& fileName,
                                   std::string_view contents, const std::string& temporaryName = {});

// Reads a private file whole. std::errc::no_such_file_or_directory when it does not exist; refused
// (std::errc::permission_denied) when another user owns it, when group or other may write to it, or when
// it is not a regular file. Read bits of group or other are taken away.
std::error_code readPrivateFile(const std::filesystem::path& file, std::string& contents);

// The name a file that held nothing usable is kept under beside its replacement:
// "<fileName>.invalid-<UTC time, YYYYMMDDTHHMMSSZ>".
std::string invalidFileName(const std::string& fileName, std::chrono::system_clock::time_point when);

// Renames folder/fileName to folder/newName, never over an existing file. The folder is checked first.
std::error_code renamePrivateFile(const std::filesystem::path& folder, const std::string& fileName,
                                  const std::string& newName);

}  // namespace qv::storage
