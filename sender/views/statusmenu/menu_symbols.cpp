#include "sender/views/statusmenu/menu_symbols.h"

#include <QAction>
#include <array>
#include <utility>

namespace {

// Freedesktop icon names standing in for the symbol names.
constexpr std::array<std::pair<std::string_view, const char*>, 7> kThemeNames{{
    {"sun.min.fill", "display-brightness-low-symbolic"},
    {"sun.max.fill", "display-brightness-high-symbolic"},
    {"sun.lefthalf.filled", "night-light-symbolic"},
    {"rectangle.on.rectangle", "video-display"},
    {"desktopcomputer", "computer"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"keyboard", "input-keyboard"},
}};

}  // namespace

QIcon kxMenuSymbolIcon(std::string_view symbol) {
  for (const auto& [name, theme] : kThemeNames)
    if (name == symbol) return QIcon::fromTheme(theme);
  return {};
}

void kxSetMenuSymbol(QAction& action, std::string_view symbol) {
  action.setIcon(kxMenuSymbolIcon(symbol));
  action.setProperty("symbol", QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())));
}
