#pragma once
// The main window's content until the dashboard exists: the service's summary line, then each session's
// title and status, kept current as the service and its sessions change.

#include <QWidget>

class KXDisplaySenderService;
class QLabel;
class QVBoxLayout;

class KXSessionSummaryView : public QWidget {
  Q_OBJECT

 public:
  explicit KXSessionSummaryView(KXDisplaySenderService& service, QWidget* parent = nullptr);

 private:
  void refresh();

  KXDisplaySenderService& service_;
  QLabel* summary_;
  QVBoxLayout* sessions_;
};
