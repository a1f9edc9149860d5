#include "sender/shell/app/auxiliary_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <map>

namespace {

constexpr std::array<std::string_view, 3> kRawValues = {"about", "permissions", "camera"};

struct OpenWindow {
  QPointer<QWidget> window;
  std::function<void()> onClose;
};

std::map<KZAuxiliaryWindow::Kind, OpenWindow>& windows() {
  static std::map<KZAuxiliaryWindow::Kind, OpenWindow> table;
  return table;
}

void finishClosing(KZAuxiliaryWindow::Kind kind) {
  auto it = windows().find(kind);
  if (it == windows().end()) return;
  OpenWindow closed = std::move(it->second);
  windows().erase(it);
  // Dropping the window drops its content and everything the content holds.
  if (closed.window) closed.window->deleteLater();
  if (closed.onClose) closed.onClose();
}

class AuxiliaryWindowFrame final : public QWidget {
 public:
  explicit AuxiliaryWindowFrame(KZAuxiliaryWindow::Kind kind) : kind_(kind) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    if (event->isAccepted()) finishClosing(kind_);
  }

 private:
  KZAuxiliaryWindow::Kind kind_;
};

void bringForward(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

void centre(QWidget& window) {
  QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

}  // namespace

std::string_view KZAuxiliaryWindow::rawValue(Kind kind) { return kRawValues[static_cast<std::size_t>(kind)]; }

std::optional<KZAuxiliaryWindow::Kind> KZAuxiliaryWindow::fromRawValue(std::string_view text) {
  for (std::size_t i = 0; i < kRawValues.size(); ++i)
    if (kRawValues[i] == text) return static_cast<Kind>(i);
  return std::nullopt;
}

QString KZAuxiliaryWindow::identifier(Kind kind) {
  return QStringLiteral("quorvastine.") + QString::fromUtf8(rawValue(kind).data(), rawValue(kind).size());
}

void KZAuxiliaryWindow::show(Kind kind, const QString& title, bool resizable, QSizeF extraSize,
                             std::function<void()> onClose, const std::function<QWidget*()>& content) {
  if (QWidget* open = window(kind)) {
    open->setWindowTitle(title);
    bringForward(*open);
    return;
  }
  auto* frame = new AuxiliaryWindowFrame(kind);
  frame->setObjectName(identifier(kind));
  frame->setWindowTitle(title);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content());
  if (resizable) {
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    if (!extraSize.isNull()) {
      const QSize fitting = frame->sizeHint();
      frame->resize(fitting.width() + static_cast<int>(std::lround(extraSize.width())),
                    fitting.height() + static_cast<int>(std::lround(extraSize.height())));
    }
  } else {
    layout->setSizeConstraint(QLayout::SetFixedSize);
  }
  windows()[kind] = OpenWindow{frame, std::move(onClose)};
  centre(*frame);
  bringForward(*frame);
}

void KZAuxiliaryWindow::close(Kind kind) {
  if (QWidget* open = window(kind)) open->close();
}

QWidget* KZAuxiliaryWindow::window(Kind kind) {
  auto it = windows().find(kind);
  return it == windows().end() ? nullptr : it->second.window.data();
}
