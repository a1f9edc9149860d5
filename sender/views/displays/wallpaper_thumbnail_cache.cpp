#include "sender/views/displays/wallpaper_thumbnail_cache.h"

#include <QImageReader>
#include <filesystem>
#include <system_error>

namespace {

QSize boundedSize(QSize size) {
  const int longer = std::max(size.width(), size.height());
  if (longer <= KZWallpaperThumbnailCache::kMaxPixelSize) return size;
  return size.scaled(KZWallpaperThumbnailCache::kMaxPixelSize, KZWallpaperThumbnailCache::kMaxPixelSize,
                     Qt::KeepAspectRatio);
}

QImage fromFile(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return {};
  QImageReader reader(QString::fromStdString(file.string()));
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (size.isValid()) {
    // The stored size is before turning; a quarter turn swaps the sides, which bounds the same way.
    reader.setScaledSize(boundedSize(size));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (std::max(image.width(), image.height()) > KZWallpaperThumbnailCache::kMaxPixelSize)
    image = image.scaled(boundedSize(image.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

QImage fromPixels(const qv::wallpaper::Image& pixels) {
  if (pixels.width <= 0 || pixels.height <= 0 || pixels.stride < pixels.width * 4 ||
      pixels.pixels.size() < std::size_t(pixels.stride) * pixels.height)
    return {};
  const QImage wrapped(pixels.pixels.data(), pixels.width, pixels.height, pixels.stride, QImage::Format_RGB32);
  return wrapped.scaled(boundedSize(wrapped.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

KZWallpaperThumbnailCache& KZWallpaperThumbnailCache::shared() {
  static auto* cache = new KZWallpaperThumbnailCache(std::shared_ptr<qv::wallpaper::Source>(qv::wallpaper::systemSource()));
  return *cache;
}

KZWallpaperThumbnailCache::KZWallpaperThumbnailCache(std::shared_ptr<qv::wallpaper::Source> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
  worker_.setMaxThreadCount(1);
}

KZWallpaperThumbnailCache::~KZWallpaperThumbnailCache() { worker_.waitForDone(); }

void KZWallpaperThumbnailCache::refresh(const std::vector<qv::display::DisplayInfo>& displays) {
  if (!source_) return;
  std::vector<std::pair<std::uint32_t, qv::wallpaper::Area>> wanted;
  for (const qv::display::DisplayInfo& display : displays) {
    if (display.id == 0 || images_.count(display.id) || !pending_.insert(display.id).second) continue;
    const qv::display::Rect& root = display.rootRect;
    wanted.push_back({display.id, {root.origin.x, root.origin.y, root.size.width, root.size.height}});
  }
  if (wanted.empty()) return;
  worker_.start([this, source = source_, wanted] {
    for (const auto& [id, area] : wanted) {
      const std::optional<qv::wallpaper::Picture> picture = source->picture(id, area);
      const QImage image = picture ? loadThumbnail(*picture) : QImage();
      QMetaObject::invokeMethod(this, [this, id, image] { take(id, image); }, Qt::QueuedConnection);
    }
  });
}

void KZWallpaperThumbnailCache::take(std::uint32_t displayID, const QImage& image) {
  pending_.erase(displayID);
  if (image.isNull()) return;
  images_.emplace(displayID, image);
  if (fallback_.isNull()) fallback_ = image;
  emit changed();
}

QImage KZWallpaperThumbnailCache::thumbnail(std::uint32_t displayID) const {
  const auto found = images_.find(displayID);
  return found != images_.end() ? found->second : fallback_;
}

QImage KZWallpaperThumbnailCache::loadThumbnail(const qv::wallpaper::Picture& picture) {
  if (picture.file) return fromFile(*picture.file);
  if (picture.image) return fromPixels(*picture.image);
  return {};
}
