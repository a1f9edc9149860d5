// The status-bar item as a tray host sees it: registered with the host registry on the session bus, its
// tool tip and icon read back over D-Bus, and our own menu popped by the host's Activate call, with a
// screenshot of the X screen showing the slider and the toggle row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QSet>
#include <QSlider>
#include <QSystemTrayIcon>

#include "sender/shell/app/main_window_presence.h"
#include "sender/views/statusmenu/menu_bar_icon_styler.h"
#include "tests/sender/views/statusmenu/status_menu_fixture.h"
#include "tests/sender/views/statusmenu/tray_host_desktop.h"

// Last: Xlib defines names Qt uses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace status_menu_test {
namespace {

using Registration = FakeStatusNotifierWatcher::Registration;
constexpr auto kBusLimit = 20s;

struct ToolTip {
  QString iconName;
  QString title;
  QString text;
};

// An image of the item's IconPixmap: ARGB32 in network byte order.
QImage decodeImage(int width, int height, const QByteArray& bytes) {
  QImage image(width, height, QImage::Format_ARGB32);
  if (bytes.size() != width * height * 4) return {};
  const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x, p += 4) image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
  return image;
}

std::vector<QImage> decodeImages(const QDBusArgument& argument) {
  std::vector<QImage> images;
  argument.beginArray();
  while (!argument.atEnd()) {
    int width = 0, height = 0;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> bytes;
    argument.endStructure();
    images.push_back(decodeImage(width, height, bytes));
  }
  argument.endArray();
  return images;
}

int maxAlpha(const QImage& image) {
  int alpha = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
  return alpha;
}

// The X screen as the server holds it.
QImage grabScreen(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return {};
  const Window root = DefaultRootWindow(x);
  XWindowAttributes attributes{};
  XGetWindowAttributes(x, root, &attributes);
  QImage screen;
  if (XImage* image = XGetImage(x, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap)) {
    screen = QImage(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y)
      for (int px = 0; px < attributes.width; ++px)
        screen.setPixel(px, y, static_cast<QRgb>(XGetPixel(image, px, y)) | 0xff000000u);
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return screen;
}

int distinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

QRect globalRect(const QWidget& widget) { return {widget.mapToGlobal(QPoint(0, 0)), widget.size()}; }

class StatusTrayHostTest : public StatusMenuFixture {
 protected:
  void SetUp() override {
    bus_ = QDBusConnection::connectToBus(QString::fromStdString(trayHostDesktop().bus->address()), "tray-host");
    ASSERT_TRUE(bus_.isConnected());
    registrationsBefore_ = trayHostDesktop().watcher.registrations().size();
  }
  void TearDown() override { QDBusConnection::disconnectFromBus("tray-host"); }

  // The item the controller's tray icon registered.
  Registration awaitRegistration() {
    StatusNotifierWatcherStandIn& watcher = trayHostDesktop().watcher;
    EXPECT_TRUE(waitUntil([&] { return watcher.registrations().size() > registrationsBefore_; }, kBusLimit));
    const auto registrations = watcher.registrations();
    return registrations.size() > registrationsBefore_ ? registrations.back() : Registration{};
  }

  // A call to the item, answered by this very thread: the reply is awaited with the event loop running.
  QDBusMessage callItem(const QString& item, const QString& interface, const QString& method,
                        const QVariantList& arguments) {
    const qsizetype slash = item.indexOf('/');
    QDBusMessage call = QDBusMessage::createMethodCall(item.left(slash), item.mid(slash), interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = bus_.asyncCall(call);
    EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }, kBusLimit)) << method.toStdString();
    EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    return pending.reply();
  }

  QVariant itemProperty(const QString& item, const char* name) {
    const QDBusMessage reply = callItem(item, "org.freedesktop.DBus.Properties", "Get",
                                        {QString("org.kde.StatusNotifierItem"), QString(name)});
    if (reply.arguments().isEmpty()) return {};
    return reply.arguments().front().value<QDBusVariant>().variant();
  }

  ToolTip toolTip(const QString& item) {
    const QDBusArgument argument = itemProperty(item, "ToolTip").value<QDBusArgument>();
    ToolTip tip;
    argument.beginStructure();
    argument >> tip.iconName;
    decodeImages(argument);
    argument >> tip.title >> tip.text;
    argument.endStructure();
    return tip;
  }

  // The item's icon at the size the controller paints it.
  QImage icon(const QString& item) {
    for (const QImage& image : decodeImages(itemProperty(item, "IconPixmap").value<QDBusArgument>()))
      if (image.width() == KZMenuBarIconStyler::kCanvasSize) return image;
    return {};
  }

  static bool greenAt(const QImage& image, int x, int y) {
    const QColor colour = QColor::fromRgba(image.pixel(x, y));
    return colour.alpha() == 255 && colour.green() > 150 && colour.red() < 100 && colour.blue() < 120;
  }

  QDBusConnection bus_{QString()};
  std::size_t registrationsBefore_ = 0;
};

TEST_F(StatusTrayHostTest, TheItemRegistersAndTheHostReadsTheControllersLooks) {
  makeSessions(1);
  ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
  makeController().activate();
  ASSERT_NE(controller_->statusItem(), nullptr);
  const Registration registration = awaitRegistration();
  // Qt's tray registers from a connection of its own, on our session bus.
  EXPECT_EQ(registration.callerPid, static_cast<uint>(::getpid())) << registration.caller.toStdString();
  EXPECT_EQ(registration.item, registration.caller + "/StatusNotifierItem");
  // Not a menu-only item: the host sends Activate, and our own menu answers it.
  EXPECT_EQ(itemProperty(registration.item, "ItemIsMenu"), QVariant(false));

  EXPECT_EQ(toolTip(registration.item).title, "Quorvastine: external display\nReady");
  QImage idle = icon(registration.item);
  ASSERT_FALSE(idle.isNull());
  EXPECT_EQ(idle, icons_.back().convertToFormat(QImage::Format_ARGB32));
  EXPECT_NEAR(maxAlpha(idle), 128, 2);

  connect(0);
  scheduler_.runDue();
  EXPECT_EQ(toolTip(registration.item).title, "Quorvastine: external display\n1 of 1 sessions connected");
  const QImage connected = icon(registration.item);
  constexpr int kDot = KZMenuBarIconStyler::kCanvasSize / 2 + KZMenuBarIconStyler::kSymbolSize / 2 - 1;
  EXPECT_EQ(maxAlpha(connected), 255);
  EXPECT_TRUE(greenAt(connected, kDot, kDot));
  EXPECT_FALSE(greenAt(idle, kDot, kDot));
}

TEST_F(StatusTrayHostTest, HidingTheIconTakesTheItemOffTheHostAndShowingItComesBack) {
  makeSessions(1);
  makeController().activate();
  const Registration first = awaitRegistration();
  StatusNotifierWatcherStandIn& watcher = trayHostDesktop().watcher;
  const auto listed = [&](const QString& item) { return watcher.registeredItems().contains(item); };
  ASSERT_TRUE(listed(first.item));

  service_->setShowsMenuBarIcon(false);
  EXPECT_EQ(controller_->statusItem(), nullptr);
  EXPECT_TRUE(waitUntil([&] { return !listed(first.item); }, kBusLimit));

  registrationsBefore_ = watcher.registrations().size();
  service_->setShowsMenuBarIcon(true);
  const Registration again = awaitRegistration();
  EXPECT_TRUE(listed(again.item));
  EXPECT_EQ(again.callerPid, static_cast<uint>(::getpid()));
}

TEST_F(StatusTrayHostTest, TheHostsActivatePopsOurMenuWithItsRows) {
  makeSessions(1);
  connect(0);
  stream(0, {.nightShift = true, .trueTone = true});
  makeController().activate();
  const Registration registration = awaitRegistration();
  callItem(registration.item, "org.kde.StatusNotifierItem", "Activate", {40, 40});
  QMenu& menu = controller_->menu();
  ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }, kBusLimit));
  EXPECT_TRUE(controller_->menuIsOpen());

  QWidget* row = toggleRow(menu);
  QSlider* brightness = slider(menu);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(brightness, nullptr);
  EXPECT_TRUE(row->isVisible());
  EXPECT_TRUE(brightness->isVisible());
  // Painted once the server has the menu's pixels: each row's area holds a drawing, not one flat colour.
  QImage screen;
  const auto drawn = [&] {
    screen = grabScreen(trayHostDesktop().display->display());
    return distinctColours(screen.copy(globalRect(*row))) >= 3 &&
           distinctColours(screen.copy(globalRect(*brightness))) >= 2;
  };
  const bool painted = waitUntil(drawn, kBusLimit);
  const QString shot = QDir::current().filePath("status_menu_on_tray_host.png");
  screen.copy(menu.geometry()).save(shot);
  std::printf("menu screenshot: %s\n", qPrintable(shot));
  EXPECT_TRUE(painted);
  close();
  EXPECT_TRUE(waitUntil([&] { return !controller_->menuIsOpen(); }));

  // The host's context click pops the same menu: no exported one stands in for it.
  callItem(registration.item, "org.kde.StatusNotifierItem", "ContextMenu", {40, 40});
  EXPECT_TRUE(waitUntil([&] { return menu.isVisible() && controller_->menuIsOpen(); }, kBusLimit));
  close();
}

}  // namespace
}  // namespace status_menu_test
