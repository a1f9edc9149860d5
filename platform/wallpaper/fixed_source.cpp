#include "platform/wallpaper/wallpaper.h"

namespace qv::wallpaper {

void FixedSource::set(std::uint32_t displayID, std::filesystem::path file) {
  for (auto& [id, known] : files_) {
    if (id == displayID) {
      known = std::move(file);
      return;
    }
  }
  files_.emplace_back(displayID, std::move(file));
}

std::optional<Picture> FixedSource::picture(std::uint32_t displayID, const Area&) {
  for (const auto& [id, file] : files_) {
    if (id == displayID) return Picture{file, std::nullopt};
  }
  if (every_) return Picture{*every_, std::nullopt};
  return std::nullopt;
}

}  // namespace qv::wallpaper
