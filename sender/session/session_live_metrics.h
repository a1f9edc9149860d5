#pragma once
// The session's values that change many times a second, published apart from the session so that their
// changes do not run the session's change announcements.

#include <QObject>

class KXSessionLiveMetrics : public QObject {
  Q_OBJECT
  Q_PROPERTY(double senderFPS READ senderFPS WRITE setSenderFPS NOTIFY senderFPSChanged)

 public:
  using QObject::QObject;

  double senderFPS() const { return senderFPS_; }
  void setSenderFPS(double fps);

 signals:
  void senderFPSChanged();

 private:
  double senderFPS_ = 0;
};
