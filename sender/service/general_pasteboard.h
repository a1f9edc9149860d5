#pragma once
// The desktop clipboard (QClipboard, Clipboard mode) seen as a change count and its plain text. The count
// goes up on every change the desktop reports, also a change to the same text. Without a GUI application
// the count stays 0 and there is no text.

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class KXGeneralPasteboard : public QObject {
  Q_OBJECT

 public:
  explicit KXGeneralPasteboard(QObject* parent = nullptr);

  std::int64_t changeCount() const { return changeCount_; }
  // None when the clipboard holds no text (an image or files).
  std::optional<QString> plainText() const;

 private:
  std::int64_t changeCount_ = 0;
};
