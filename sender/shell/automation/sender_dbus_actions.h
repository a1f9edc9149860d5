#pragma once
// The automation actions on the session bus: name and interface com.quorvastine.Sender at
// /com/quorvastine/Sender (com.quorvastine.Sender.xml). "" as the iMac means none given. Main thread.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class KXDisplaySenderService;

struct KZIMacEntry {
  QString id;
  QString name;
};
Q_DECLARE_METATYPE(KZIMacEntry)
QDBusArgument& operator<<(QDBusArgument& argument, const KZIMacEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& argument, KZIMacEntry& entry);

class KXSenderDBusActions : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.quorvastine.Sender")

 public:
  static constexpr const char* kServiceName = "com.quorvastine.Sender";
  static constexpr const char* kObjectPath = "/com/quorvastine/Sender";

  // Registers the object and claims the name; when the name is taken (another sender owns it) that is
  // logged and nothing stays registered. Whether the actions are offered.
  static bool publish(KXDisplaySenderService& service, QDBusConnection connection, QObject* parent);

 public slots:
  bool ConnectIMac(const QString& imac, QString& status);
  bool GetIMacStatus(const QString& imac, QString& status);
  void DisconnectIMac(const QString& imac);
  void SetIMacPicture(const QString& picture, const QString& imac);
  void SetIMacDisplayMode(const QString& mode, const QString& imac);
  void SetIMacBrightness(double percent, const QString& imac);
  void SwitchIMacScreen(const QString& view, const QString& imac);
  QList<KZIMacEntry> ListIMacs();
  QList<KZIMacEntry> FindIMacs(const QStringList& ids);

 private:
  KXSenderDBusActions(KXDisplaySenderService& service, QDBusConnection connection, QObject* parent);
  // Runs `action`, answering a KZShortcutError with its D-Bus error.
  template <typename Action>
  auto guarded(Action action) -> decltype(action());
  void replyInvalid(const QString& argument, const QString& value, const QStringList& accepted);

  KXDisplaySenderService& service_;
  QDBusConnection connection_;
};
