#pragma once
// Where the sender's identity and trust files live (made private through platform/storage).

#include <filesystem>
#include <optional>

namespace KZSecureDataFolder {

// "$XDG_DATA_HOME/Quorvastine"; without an absolute XDG_DATA_HOME, "<home>/.local/share/Quorvastine" with
// home from HOME or, when HOME is unset, the password database. None when no home is known: the files
// then live in memory only (never in a temporary folder).
std::optional<std::filesystem::path> defaultDirectory();

}  // namespace KZSecureDataFolder
