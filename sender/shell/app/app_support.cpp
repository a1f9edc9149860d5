#include "sender/shell/app/app_support.h"

#include "sender/link/secure/secure_data_folder.h"

std::optional<std::filesystem::path> KZAppSupport::baseURL() {
  std::optional<std::filesystem::path> productFolder = KZSecureDataFolder::defaultDirectory();
  if (!productFolder) return std::nullopt;
  return productFolder->parent_path();
}
