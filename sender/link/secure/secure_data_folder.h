#pragma once
// The folder that holds the sender's identity and trust files.

#include <filesystem>
#include <optional>
#include <system_error>

namespace KZSecureDataFolder {

// "$XDG_DATA_HOME/Quorvastine"; without an absolute XDG_DATA_HOME, "<home>/.local/share/Quorvastine" with
// home from HOME or, when HOME is unset, the password database. None when no home is known: the files
// then live in memory only (never in a temporary folder).
std::optional<std::filesystem::path> defaultDirectory();

// Creates the folder and its missing parents with mode 0700. Succeeds only when the folder then exists,
// is a directory and belongs to this process's user; otherwise the reason.
std::error_code prepare(const std::filesystem::path& directory);

}  // namespace KZSecureDataFolder
