// Backlights through logind: Session.SetBrightness lets the user's own session set its panels without
// write access to sysfs.

#include <QDBusConnection>
#include <QDBusMessage>

#include "receiver/log/log.h"

#include "receiver/brightness/brightness_context.h"

namespace {

constexpr int kCallTimeoutMs = 2000;

int set_backlight(void*, const char* device, std::uint32_t value) {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                                     "org.freedesktop.login1.Session", "SetBrightness");
  call << QStringLiteral("backlight") << QString::fromUtf8(device) << value;
  const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    kx_log_error(KX_LOG_DISP, "logind SetBrightness(%s) failed: %s", device, qPrintable(reply.errorMessage()));
    return -1;
  }
  return 0;
}

}  // namespace

void kx_backlight_logind_use(kx_brightness_context* ctx) { ctx->backlight = {set_backlight, nullptr}; }
