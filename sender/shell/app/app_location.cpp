#include "sender/shell/app/app_location.h"

#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBuildTreeMarker = "CMakeCache.txt";
constexpr std::string_view kTemporaryFolders[] = {"/tmp/", "/var/tmp/"};
constexpr std::string_view kSystemFolders[] = {"/usr/", "/opt/"};

bool startsWithFolder(const std::string& path, const std::string& folder) {
  std::string prefix = folder;
  if (!prefix.ends_with('/')) prefix += '/';
  return path.starts_with(prefix);
}

bool insideBuildTree(const fs::path& program, const std::function<bool(const std::string&)>& fileExists) {
  for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (fileExists((folder / kBuildTreeMarker).string())) return true;
    if (folder == folder.root_path()) break;
  }
  return false;
}

}  // namespace

KZAppLocation::Location KZAppLocation::of(const fs::path& programPath, const fs::path& homeDirectory,
                                          const std::function<bool(const std::string&)>& fileExists) {
  const fs::path program = programPath.lexically_normal();
  const std::string path = program.string();
  for (std::string_view folder : kTemporaryFolders)
    if (path.starts_with(folder)) return {Location::development, std::nullopt};
  if (insideBuildTree(program, fileExists)) return {Location::development, std::nullopt};
  for (std::string_view folder : kSystemFolders)
    if (path.starts_with(folder)) return {Location::installed, std::nullopt};
  if (!homeDirectory.empty() && startsWithFolder(path, (homeDirectory.lexically_normal() / ".local").string()))
    return {Location::installed, std::nullopt};
  for (const char* copy : kInstalledCopies)
    if (fileExists(copy)) return {Location::notInstalled, fs::path(copy)};
  return {Location::notInstalled, std::nullopt};
}
