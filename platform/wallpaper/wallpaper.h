#pragma once
// The desktop picture a display shows: the picture file the desktop names, or the pixels the root window
// is painted with. Backends: the GNOME desktop setting (GIO), the X root pixmap, and a fixed table.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::wallpaper {

// Pixels in 32-bit BGRX order, `stride` bytes per row.
struct Image {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<std::uint8_t> pixels;
};

// One of the two is set.
struct Picture {
  std::optional<std::filesystem::path> file;
  std::optional<Image> image;
};

// A display's area on the root window, in root pixels.
struct Area {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class Source {
 public:
  virtual ~Source() = default;
  // None when the desktop names no picture for that display. Safe from any thread.
  virtual std::optional<Picture> picture(std::uint32_t displayID, const Area& area) = 0;
};

// The picture of GNOME's "org.gnome.desktop.background" "picture-uri" when the schema is installed and names
// a local file; nullptr without the schema.
std::unique_ptr<Source> gnomeBackgroundSource();
// The root window's _XROOTPMAP_ID pixmap, cut to each display's area; nullptr when the X server named by
// `displayName` (empty: $DISPLAY) cannot be reached.
std::unique_ptr<Source> x11RootPixmapSource(const std::string& displayName);
// GNOME's setting when present, else the root pixmap, else nullptr.
std::unique_ptr<Source> systemSource();

// The same picture file for every display, or one per display (tests and the demo tool). Not to be
// changed while a reader may be asking.
class FixedSource final : public Source {
 public:
  void set(std::uint32_t displayID, std::filesystem::path file);
  void setForEveryDisplay(std::filesystem::path file) { every_ = std::move(file); }
  std::optional<Picture> picture(std::uint32_t displayID, const Area& area) override;

 private:
  std::vector<std::pair<std::uint32_t, std::filesystem::path>> files_;
  std::optional<std::filesystem::path> every_;
};

}  // namespace qv::wallpaper
