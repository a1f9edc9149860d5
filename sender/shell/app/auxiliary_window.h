#pragma once
// The sender's windows beside the main window: at most one per kind, named "quorvastine.<kind>". A second
// show brings the open one forward with the new title and keeps its content and close handler. A
// window that cannot be resized takes exactly its content's size; a resizable one starts at its content's
// size plus `extraSize`. The close handler runs once, after the window has left the tables. Main thread.

#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string_view>

class KZAuxiliaryWindow {
 public:
  KZAuxiliaryWindow() = delete;

  enum class Kind { about, permissions, camera };
  static std::string_view rawValue(Kind kind);
  static std::optional<Kind> fromRawValue(std::string_view text);
  // "quorvastine." followed by the raw value.
  static QString identifier(Kind kind);

  // `content` builds the window's content; it is called only when a new window is made.
  static void show(Kind kind, const QString& title, bool resizable, QSizeF extraSize, std::function<void()> onClose,
                   const std::function<QWidget*()>& content);
  // Closes the open window of the kind (its close handler runs); nothing when none is open.
  static void close(Kind kind);

  // The open window of the kind, or none.
  static QWidget* window(Kind kind);
};
