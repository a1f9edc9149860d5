#include "sender/shell/app/settings_window.h"

#include <QVBoxLayout>

KXSettingsWindow::KXSettingsWindow(KXDisplaySenderService& service, ContentFactory content)
    : service_(service), content_(std::move(content)) {}

KXSettingsWindow::~KXSettingsWindow() { delete window_.data(); }

void KXSettingsWindow::show() {
  if (!window_) {
    auto* window = new QWidget;
    window->setObjectName("settings");
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_(service_, window));
    window->setFixedWidth(kWidth);
    window->setMinimumHeight(kMinimumHeight);
    window->resize(kWidth, kIdealHeight);
    window_ = window;
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}
