#pragma once
// Private files under the user's configuration folder: folders created 0700, files replaced atomically.

#include <filesystem>
#include <optional>
#include <string>

namespace qv::defaults {

// The whole file, or nullopt when it does not exist. Throws std::system_error when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

// Creates `folder` and its missing parents with mode 0700. Throws std::system_error on failure, and when
// the folder is not a directory owned by this user.
void makePrivateFolder(const std::filesystem::path& folder);

// Replaces folder/fileName with `contents`: writes an exclusive temporary file (mode 0600) beside it, syncs
// it, renames it over the target and syncs the folder. On any failure the previous file stays as it was
// and std::system_error is thrown.
void replaceFileAtomically(const std::filesystem::path& folder, const std::string& fileName,
                           const std::string& contents);

}  // namespace qv::defaults
