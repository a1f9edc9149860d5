#pragma once
// SIGTERM, SIGINT and SIGHUP as the quit event: the handler only writes a byte to a pipe, and the main
// thread reads it and announces `quitRequested`. Installed once per process.

#include <QObject>

class QSocketNotifier;

class KXQuitSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; the object lives as long as `parent`. A second call returns the first object.
  static KXQuitSignals* install(QObject* parent);
  ~KXQuitSignals() override;

 signals:
  void quitRequested();

 private:
  explicit KXQuitSignals(QObject* parent);
  void drain();

  QSocketNotifier* notifier_ = nullptr;
};
