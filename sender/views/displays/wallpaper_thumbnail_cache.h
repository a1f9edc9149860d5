#pragma once
// Small pictures of each display's desktop picture for the arrangement card, read once per display for
// the life of the process on a worker thread of its own. Main thread only.

#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/display/display_types.h"
#include "platform/wallpaper/wallpaper.h"

class KZWallpaperThumbnailCache : public QObject {
  Q_OBJECT

 public:
  // Longer side of a thumbnail, in pixels.
  static constexpr int kMaxPixelSize = 320;

  // The process's cache, on the desktop's own pictures.
  static KZWallpaperThumbnailCache& shared();
  // `source` may be null: no display then has a picture.
  explicit KZWallpaperThumbnailCache(std::shared_ptr<qv::wallpaper::Source> source, QObject* parent = nullptr);
  ~KZWallpaperThumbnailCache() override;

  // Starts reading thumbnails for the displays that have none yet, in the given order; changed() follows
  // each one that arrives. A display keeps its first thumbnail, also once it is gone; one without a
  // picture is tried again on the next refresh.
  void refresh(const std::vector<qv::display::DisplayInfo>& displays);
  // The display's thumbnail, else the fallback; a null image when there is neither.
  QImage thumbnail(std::uint32_t displayID) const;
  // The first thumbnail that arrived.
  const QImage& fallbackImage() const { return fallback_; }

  // A picture scaled to at most kMaxPixelSize on its longer side, turned as the file says; a null image
  // for a folder, a missing file or one that does not decode.
  static QImage loadThumbnail(const qv::wallpaper::Picture& picture);

 signals:
  void changed();

 private:
  // A read ended; a null image when the display has no picture.
  void take(std::uint32_t displayID, const QImage& image);

  std::shared_ptr<qv::wallpaper::Source> source_;
  std::map<std::uint32_t, QImage> images_;
  std::set<std::uint32_t> pending_;  // being read
  QImage fallback_;
  QThreadPool worker_;  // last member: waits for a running read before the rest goes
};
