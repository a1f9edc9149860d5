#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/capture/cursor_png.h"
#include "sender/link/secure/secure_log.h"
#include "sender/session/display_sender_session.h"
#include "sender/link/wire/cursor_input_packets.h"
#include "sender/pipeline/cursor_stream_position.h"

namespace {

constexpr double kIdleCursorInterval = 0.05;
constexpr double kTrackingCursorInterval = 1.0 / 120;
constexpr int kOffDisplayTicksBeforeIdle = 11;
constexpr int kImagePollEveryTicks = 4;
constexpr int kBoundsRefreshTicksTracking = 120;
constexpr int kBoundsRefreshTicksIdle = 20;
constexpr std::size_t kHashSampleBytes = 4096;

std::uint64_t fnv1a(std::uint64_t hash, std::uint8_t byte) { return (hash ^ byte) * 0x100000001b3ULL; }

std::uint64_t fnv1aValue(std::uint64_t hash, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) hash = fnv1a(hash, static_cast<std::uint8_t>(value >> (8 * i)));
  return hash;
}

std::uint64_t hundredths(double value) {
  const double rounded = std::round(value * 100);
  return rounded < 0 ? 0 : static_cast<std::uint64_t>(rounded);
}

// Sizes, hot spot and a sample of at most about 4096 bytes; never 0, which stands for "none sent".
std::uint64_t cursorImageHash(const qv::capture::CursorImage& image) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  hash = fnv1aValue(hash, static_cast<std::uint64_t>(image.width));
  hash = fnv1aValue(hash, static_cast<std::uint64_t>(image.height));
  hash = fnv1aValue(hash, hundredths(image.width));
  hash = fnv1aValue(hash, hundredths(image.height));
  hash = fnv1aValue(hash, hundredths(image.hotX));
  hash = fnv1aValue(hash, hundredths(image.hotY));
  const std::size_t stride = std::max<std::size_t>(1, image.rgba.size() / kHashSampleBytes);
  for (std::size_t offset = 0; offset < image.rgba.size(); offset += stride) hash = fnv1a(hash, image.rgba[offset]);
  return hash <= 1 ? 1 : hash;
}

}  // namespace

void KXDisplaySenderSession::startCursorUpdates(std::uint32_t displayID, KXStreamDimensions pictureSize) {
  if (capture_.cursorTimer) scheduler().cancel(*capture_.cursorTimer);
  capture_.cursorTimer.reset();
  capture_.cursorTimerInterval = 0;
  capture_.cursorOffVirtualTicks = 0;
  capture_.cachedCursorDisplayBounds = {};
  capture_.cursorDisplayID = displayID;
  capture_.cursorPictureSize = pictureSize;
  capture_.lastCursorPacket.reset();
  capture_.lastSentCursorImageHash = 0;
  capture_.cursorShapePollTick = 0;
  capture_.cursorBoundsRefreshTick = 0;
  if (!capture_.cursorSource && environment_.capturePlatform.makeCursorSource) {
    std::unique_ptr<qv::capture::CursorSource> source = environment_.capturePlatform.makeCursorSource();
    const auto ignore = [](const auto&) {};
    std::optional<std::string> error =
        source ? source->start(ignore, ignore,
                               [](const std::string& description) {
                                 kzSecureConnectionLog().error("cursor: source stopped: " + description);
                               })
               : std::optional<std::string>("no cursor source");
    if (error) {
      kzSecureConnectionLog().error("cursor: cannot watch the pointer: " + *error);
    } else {
      capture_.cursorSource = std::move(source);
    }
  }
  rescheduleCursorTimerIfNeeded(kIdleCursorInterval);
  sendCursorUpdateIfNeeded(true);
}

void KXDisplaySenderSession::stopCursorUpdates() {
  if (capture_.cursorTimer) scheduler().cancel(*capture_.cursorTimer);
  capture_.cursorTimer.reset();
  if (capture_.cursorSource) capture_.cursorSource->stop();
  capture_.cursorSource.reset();
  capture_.cursorTimerInterval = 0;
  capture_.cursorOffVirtualTicks = 0;
  capture_.cachedCursorDisplayBounds = {};
  capture_.lastSentCursorImageHash = 0;
  capture_.cursorShapePollTick = 0;
}

void KXDisplaySenderSession::rescheduleCursorTimerIfNeeded(double interval) {
  if (std::abs(capture_.cursorTimerInterval - interval) > 0.0001) {
    if (capture_.cursorTimer) scheduler().cancel(*capture_.cursorTimer);
    capture_.cursorTimer.reset();
  } else if (capture_.cursorTimer) {
    return;
  }
  capture_.cursorTimerInterval = interval;
  scheduleCursorTick();
}

void KXDisplaySenderSession::scheduleCursorTick() {
  const auto interval =
      std::chrono::duration_cast<qv::dispatch::Duration>(std::chrono::duration<double>(capture_.cursorTimerInterval));
  capture_.cursorTimer = scheduler().schedule(interval, [self = QPointer(this)] {
    if (!self) return;
    self->scheduleCursorTick();
    self->sendCursorUpdateIfNeeded(false);
  });
}

void KXDisplaySenderSession::sendCursorUpdateIfNeeded(bool force) {
  if (!isConnected() || !capture_.isStreaming || capture_.cursorDisplayID == 0 || !capture_.cursorSource) return;
  capture_.cursorBoundsRefreshTick += 1;
  qv::capture::Rect& bounds = capture_.cachedCursorDisplayBounds;
  const int refreshTicks = capture_.cursorTimerInterval < kIdleCursorInterval ? kBoundsRefreshTicksTracking
                                                                                : kBoundsRefreshTicksIdle;
  if (force || bounds.width <= 0 || bounds.height <= 0 || capture_.cursorBoundsRefreshTick >= refreshTicks) {
    const std::optional<qv::display::Rect> rect = displayServices().displayRootRect(capture_.cursorDisplayID);
    bounds = rect ? kxCaptureRect(*rect) : qv::capture::Rect{};
    capture_.cursorBoundsRefreshTick = 0;
  }
  if (bounds.width <= 0 || bounds.height <= 0) return;
  const std::optional<qv::capture::PointerPosition> pointer = capture_.cursorSource->pointerPosition();
  if (!pointer) return;
  const int lx = pointer->x - bounds.x;
  const int ly = pointer->y - bounds.y;
  const bool inside = lx >= 0 && ly >= 0 && lx <= bounds.width && ly <= bounds.height;
  if (inside) {
    capture_.cursorOffVirtualTicks = 0;
    rescheduleCursorTimerIfNeeded(kTrackingCursorInterval);
    const int tick = ++capture_.cursorShapePollTick;
    if (force || capture_.lastSentCursorImageHash == 0) {
      syncLiveSystemCursorImageIfChanged(true);
    } else if (tick % kImagePollEveryTicks == 0) {
      syncLiveSystemCursorImageIfChanged(false);
    }
  } else {
    if (++capture_.cursorOffVirtualTicks > kOffDisplayTicksBeforeIdle) rescheduleCursorTimerIfNeeded(kIdleCursorInterval);
    capture_.cursorShapePollTick += 1;
  }
  const KXStreamDimensions nominal = capture_.capturePreset.streamSize();
  const KXCursorStreamPoint point =
      kxCursorStreamPoint(lx, ly, {bounds.width, bounds.height}, capture_.cursorPictureSize, nominal);
  const KXMonitorCursor packet{point.x, point.y, nominal.width, nominal.height, inside, 0, capture_.largeCursor};
  if (!force && capture_.lastCursorPacket == packet) return;
  capture_.lastCursorPacket = packet;
  send(KXMonitorProtocol::makeCursorPacket(packet));
}

void KXDisplaySenderSession::syncLiveSystemCursorImageIfChanged(bool force) {
  if (!capture_.cursorSource) return;
  const std::optional<qv::capture::CursorImage> image = capture_.cursorSource->cursorImage();
  if (!image || image->width <= KXMonitorProtocol::kMinCursorPointSize ||
      image->height <= KXMonitorProtocol::kMinCursorPointSize) {
    return;
  }
  const std::uint64_t hash = cursorImageHash(*image);
  if (!force && hash == capture_.lastSentCursorImageHash) return;
  const qv::capture::CursorPng png = qv::capture::encodeCursorPng(*image);
  if (png.bytes.empty()) {
    kzSecureConnectionLog().error("cursor: image not sent: " + png.error);
    return;
  }
  const std::uint32_t id = capture_.nextCursorImageID;
  capture_.nextCursorImageID =
      (id == std::numeric_limits<std::uint32_t>::max() || id == 0) ? 1 : id + 1;
  std::optional<KXBytes> packet = KXMonitorProtocol::makeCursorImagePacket(id, image->width, image->height,
                                                                           image->hotX, image->hotY, png.bytes);
  if (!packet) return;
  capture_.lastSentCursorImageHash = hash;
  send(std::move(*packet));
}
