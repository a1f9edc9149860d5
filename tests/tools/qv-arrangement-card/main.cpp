// Shows the arrangement card for an in-memory display layout, for checks by hand and screenshots.
//
//   qv-arrangement-card [--live] [--disconnected] [--dark] [--chinese] [--picture FILE] [--screenshot FILE.png]
//
// The layout: a built-in panel as the main display and an external display to its right; with --live the
// receiver's virtual display exists beside them, else its preview shows where it will appear. Drags move
// the displays of the layout. --screenshot draws the card once into FILE and exits.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

#include "platform/display/memory_display_server.h"
#include "sender/views/displays/display_arrangement_card.h"
#include "tests/support/arrangement_card_model_memory.h"

namespace {

constexpr const char* kUsage =
    "usage: qv-arrangement-card [--live] [--disconnected] [--dark] [--chinese] [--picture FILE] "
    "[--screenshot FILE.png] [--help]\n";

QPalette darkPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(30, 30, 32));
  palette.setColor(QPalette::WindowText, QColor(235, 235, 240));
  palette.setColor(QPalette::Base, QColor(24, 24, 26));
  palette.setColor(QPalette::Text, QColor(235, 235, 240));
  palette.setColor(QPalette::Button, QColor(45, 45, 48));
  palette.setColor(QPalette::ButtonText, QColor(235, 235, 240));
  palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 156));
  palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
  return palette;
}

}  // namespace

int main(int argc, char** argv) {
  // Read before the application opens its display.
  QCommandLineParser parser;
  const QCommandLineOption help({"h", "help"}, "This text.");
  const QCommandLineOption live("live", "The virtual display exists.");
  const QCommandLineOption disconnected("disconnected", "The session is not connected.");
  const QCommandLineOption dark("dark", "Dark palette.");
  const QCommandLineOption chinese("chinese", "Chinese texts.");
  const QCommandLineOption picture("picture", "Desktop picture of every display.", "file");
  const QCommandLineOption screenshot("screenshot", "Draw the card into a PNG file and exit.", "file");
  parser.addOptions({help, live, disconnected, dark, chinese, picture, screenshot});
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]));
  if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
    const QString error = parser.positionalArguments().isEmpty() ? parser.errorText() : "unexpected argument";
    std::fprintf(stderr, "qv-arrangement-card: %s\n%s", qPrintable(error), kUsage);
    return 2;
  }
  if (parser.isSet(help)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  QApplication app(argc, argv);

  qv::display::MemoryDisplayServer server({16384, 8192});
  server.addPhysicalDisplay("eDP-1", {{0, 0}, {1728, 1117}}, true);
  server.addPhysicalDisplay("HDMI-1", {{1728, 0}, {1920, 1080}}, false);
  KZMemoryArrangementCardModel model(server);
  model.connected = !parser.isSet(disconnected);
  std::unique_ptr<qv::display::VirtualDisplay> virtualDisplay;
  if (parser.isSet(live)) {
    virtualDisplay = server.createVirtualDisplay({"Studio", 5120, 2880});
    if (!virtualDisplay || virtualDisplay->applySettings({false, {{2560, 1440, 60}}}) != qv::display::DisplayError::none) {
      std::fprintf(stderr, "qv-arrangement-card: the virtual display could not be made\n");
      return 1;
    }
    model.liveID = virtualDisplay->displayID();
  }

  auto source = std::make_shared<qv::wallpaper::FixedSource>();
  if (parser.isSet(picture)) source->setForEveryDisplay(parser.value(picture).toStdString());
  KZWallpaperThumbnailCache wallpapers(source);

  if (parser.isSet(dark)) app.setPalette(darkPalette());
  KZDisplayArrangementCard card(model, wallpapers, "office-imac.local", parser.isSet(chinese),
                                KZDisplayArrangementCard::kDashboardCanvasHeight);
  card.resize(560, card.sizeHint().height());
  card.show();
  if (!parser.isSet(screenshot)) return app.exec();

  // Once the thumbnails had their chance to arrive.
  const QString file = parser.value(screenshot);
  int result = 1;
  QObject::connect(&wallpapers, &KZWallpaperThumbnailCache::changed, &card, [&] { card.update(); });
  QTimer::singleShot(parser.isSet(picture) ? 500 : 0, &card, [&] {
    result = card.grab().save(file) ? 0 : 1;
    if (result != 0) std::fprintf(stderr, "qv-arrangement-card: cannot write %s\n", qPrintable(file));
    app.quit();
  });
  app.exec();
  return result;
}
