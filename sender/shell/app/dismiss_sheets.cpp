#include "sender/shell/app/dismiss_sheets.h"

#include <QApplication>
#include <QDialog>

void kxDismissAllAttachedSheets() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
}
