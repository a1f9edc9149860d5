#pragma once
// Opens the desktop's display settings; the status menu opens them the same way.

namespace KZDisplaysSettings {

// The GNOME display panel; when it cannot be started, its desktop entry through the desktop's opener.
void open();

}  // namespace KZDisplaysSettings
