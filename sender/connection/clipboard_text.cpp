#include "sender/connection/clipboard_text.h"

QString cappedClipboardText(const QString& text) {
  qsizetype end = 0;
  std::size_t characters = 0;
  while (end < text.size() && characters < kMaxClipboardCharacters) {
    const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
    end += pair ? 2 : 1;
    ++characters;
  }
  return text.left(end);
}
