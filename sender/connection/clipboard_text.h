#pragma once
// Clipboard text from a peer is capped so that one packet cannot flood the pasteboard.

#include <QString>
#include <cstddef>

inline constexpr std::size_t kMaxClipboardCharacters = 4095;

// The first kMaxClipboardCharacters characters (Unicode code points) of `text`; a surrogate pair is never
// split.
QString cappedClipboardText(const QString& text);
