// Desktop-picture thumbnails: scaled reads, one per display, the fallback, and pictures that are not there.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "sender/views/displays/wallpaper_thumbnail_cache.h"

namespace {

qv::display::DisplayInfo display(std::uint32_t id) {
  qv::display::DisplayInfo info;
  info.id = id;
  info.rootRect = {{0, 0}, {640, 400}};
  return info;
}

class ThumbnailCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QImage wide(800, 400, QImage::Format_RGB32);
    wide.fill(QColor(200, 40, 40));
    picture_ = folder_.filePath("wide.png").toStdString();
    ASSERT_TRUE(wide.save(QString::fromStdString(picture_)));
  }

  // Waits for `count` more arrivals, with a generous bound.
  static void waitForArrivals(QSignalSpy& spy, int count) {
    while (spy.count() < count) ASSERT_TRUE(spy.wait(10000));
  }

  QTemporaryDir folder_;
  std::string picture_;
};

TEST_F(ThumbnailCacheTest, EveryDisplayGetsItsOwnScaledThumbnailAndTheFirstIsTheFallback) {
  auto source = std::make_shared<qv::wallpaper::FixedSource>();
  source->set(1, picture_);
  source->set(2, picture_);
  source->set(3, folder_.path().toStdString());          // a folder of pictures
  source->set(4, folder_.filePath("gone.png").toStdString());  // missing
  KZWallpaperThumbnailCache cache(source);
  EXPECT_TRUE(cache.thumbnail(1).isNull());

  QSignalSpy arrived(&cache, &KZWallpaperThumbnailCache::changed);
  // Those without a picture first: once two have arrived the reader is done.
  cache.refresh({display(3), display(4), display(1), display(2)});
  waitForArrivals(arrived, 2);
  EXPECT_EQ(cache.thumbnail(1).size(), QSize(320, 160));
  EXPECT_EQ(cache.thumbnail(2).size(), QSize(320, 160));
  EXPECT_EQ(cache.thumbnail(1).pixelColor(10, 10), QColor(200, 40, 40));
  EXPECT_EQ(cache.fallbackImage().cacheKey(), cache.thumbnail(1).cacheKey());
  for (const std::uint32_t without : {0u, 3u, 4u, 99u})
    EXPECT_EQ(cache.thumbnail(without).cacheKey(), cache.fallbackImage().cacheKey()) << without;

  // Displays that have one are not read again; a display that got none is tried again.
  source->set(4, picture_);
  cache.refresh({display(1), display(4)});
  waitForArrivals(arrived, 3);
  EXPECT_EQ(cache.thumbnail(4).size(), QSize(320, 160));
}

TEST_F(ThumbnailCacheTest, RootPixelsAreScaledToo) {
  qv::wallpaper::Image pixels{640, 480, 640 * 4, std::vector<std::uint8_t>(640 * 480 * 4, 0x80)};
  const QImage thumbnail = KZWallpaperThumbnailCache::loadThumbnail({std::nullopt, pixels});
  EXPECT_EQ(thumbnail.size(), QSize(320, 240));
  pixels.pixels.resize(10);
  EXPECT_TRUE(KZWallpaperThumbnailCache::loadThumbnail({std::nullopt, pixels}).isNull());
}

}  // namespace
