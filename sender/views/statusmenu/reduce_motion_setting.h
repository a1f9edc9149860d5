#pragma once
// Whether the desktop asks for reduced motion: its "enable-animations" setting read through the settings
// portal, and followed while it changes. Until an answer arrives, or when the portal cannot tell, motion is
// on. Main thread.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

class KXReduceMotionSetting : public QObject {
  Q_OBJECT

 public:
  explicit KXReduceMotionSetting(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

  bool reduceMotion() const { return reduceMotion_; }

 signals:
  void changed();

 private slots:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void take(const QVariant& value);

  bool reduceMotion_ = false;
};
