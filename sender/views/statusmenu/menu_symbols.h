#pragma once
// The symbols the status menu names, as icons of the desktop's theme. The symbol's own name stays on the
// item (property "symbol") so that what an item shows can be read back without a theme.

#include <QIcon>
#include <string_view>

class QAction;

// Symbols more than one part of the menu shows.
inline constexpr const char* kWarningSymbol = "exclamationmark.triangle";
inline constexpr const char* kPictureSymbol = "rectangle.on.rectangle";

QIcon kxMenuSymbolIcon(std::string_view symbol);
// Sets the icon and records the name on the action.
void kxSetMenuSymbol(QAction& action, std::string_view symbol);
