#include "sender/shell/automation/sender_dbus_actions.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <cmath>

#include "platform/log/log.h"
#include "sender/link/secure/peer_log_text.h"
#include "sender/shell/automation/shortcut_actions.h"
#include "sender/shell/automation/shortcut_targets.h"

namespace {

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.sender", "automation");
  return instance;
}

QString errorName(KZShortcutError::Case which) {
  switch (which) {
    case KZShortcutError::Case::noIMac: return "com.quorvastine.Sender.Error.NoIMac";
    case KZShortcutError::Case::unknownIMac: return "com.quorvastine.Sender.Error.UnknownIMac";
    case KZShortcutError::Case::notConnected: return "com.quorvastine.Sender.Error.NotConnected";
    case KZShortcutError::Case::couldNotConnect: return "com.quorvastine.Sender.Error.CouldNotConnect";
    case KZShortcutError::Case::ownDesktopUnsupported: return "com.quorvastine.Sender.Error.OwnDesktopUnsupported";
  }
  return {};
}

KZShortcutActions::IMac target(const QString& imac) {
  if (imac.isEmpty()) return std::nullopt;
  return imac.toStdString();
}

QList<KZIMacEntry> entries(const std::vector<KZIMacEntity>& entities) {
  QList<KZIMacEntry> result;
  for (const KZIMacEntity& entity : entities)
    result.push_back({QString::fromStdString(entity.id), QString::fromStdString(entity.name)});
  return result;
}

template <typename Choice, std::size_t N>
QStringList names(const Choice (&choices)[N]) {
  QStringList result;
  for (Choice choice : choices) result.push_back(QString::fromUtf8(KZIntentChoices::rawValue(choice)));
  return result;
}

template <typename Choice>
std::optional<Choice> choice(const QString& text) {
  return KZIntentChoices::fromRawValue<Choice>(text.toStdString());
}

QCoro::Task<> answerConnect(KXDisplaySenderService& service, QDBusConnection connection, QDBusMessage request,
                            KZShortcutActions::IMac imac) {
  try {
    const KZStatusAnswer answer = co_await KZShortcutActions::connect(service, std::move(imac));
    connection.send(request.createReply({answer.connected, QString::fromStdString(answer.statusLine)}));
  } catch (const KZShortcutError& error) {
    connection.send(request.createErrorReply(errorName(error.which()), QString::fromUtf8(error.what())));
  }
}

}  // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const KZIMacEntry& entry) {
  argument.beginStructure();
  argument << entry.id << entry.name;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, KZIMacEntry& entry) {
  argument.beginStructure();
  argument >> entry.id >> entry.name;
  argument.endStructure();
  return argument;
}

KXSenderDBusActions::KXSenderDBusActions(KXDisplaySenderService& service, QDBusConnection connection, QObject* parent)
    : QObject(parent), service_(service), connection_(std::move(connection)) {}

bool KXSenderDBusActions::publish(KXDisplaySenderService& service, QDBusConnection connection, QObject* parent) {
  qDBusRegisterMetaType<KZIMacEntry>();
  qDBusRegisterMetaType<QList<KZIMacEntry>>();
  if (!connection.isConnected()) {
    logger().error("dbus: no session bus; the automation actions are not offered");
    return false;
  }
  auto* actions = new KXSenderDBusActions(service, connection, parent);
  if (!connection.registerObject(kObjectPath, actions, QDBusConnection::ExportAllSlots)) {
    logger().error("dbus: could not register " + std::string(kObjectPath) + "; the automation actions are not offered");
    delete actions;
    return false;
  }
  if (!connection.registerService(kServiceName)) {
    logger().error("dbus: the name " + std::string(kServiceName) +
                   " is taken; the automation actions are not offered");
    connection.unregisterObject(kObjectPath);
    delete actions;
    return false;
  }
  logger().notice("dbus: automation actions offered as " + std::string(kServiceName));
  return true;
}

template <typename Action>
auto KXSenderDBusActions::guarded(Action action) -> decltype(action()) {
  try {
    return action();
  } catch (const KZShortcutError& error) {
    sendErrorReply(errorName(error.which()), QString::fromUtf8(error.what()));
    return decltype(action())();
  }
}

void KXSenderDBusActions::replyInvalid(const QString& argument, const QString& value, const QStringList& accepted) {
  sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("%1 '%2' is not one of: %3")
                                              .arg(argument, QString::fromStdString(kzPeerLogText(value.toStdString())),
                                                   accepted.join(QStringLiteral(", "))));
}

bool KXSenderDBusActions::ConnectIMac(const QString& imac, QString& status) {
  // Answered once the connect has run; a caller gone meanwhile only misses its answer.
  setDelayedReply(true);
  answerConnect(service_, connection_, message(), target(imac));
  status.clear();
  return false;
}

bool KXSenderDBusActions::GetIMacStatus(const QString& imac, QString& status) {
  return guarded([&] {
    const KZStatusAnswer answer = KZShortcutActions::status(service_, target(imac));
    status = QString::fromStdString(answer.statusLine);
    return answer.connected;
  });
}

void KXSenderDBusActions::DisconnectIMac(const QString& imac) {
  guarded([&] { KZShortcutActions::disconnect(service_, target(imac)); });
}

void KXSenderDBusActions::SetIMacPicture(const QString& picture, const QString& imac) {
  const std::optional<KZPictureIntentChoice> chosen = choice<KZPictureIntentChoice>(picture);
  if (!chosen) {
    using C = KZPictureIntentChoice;
    replyInvalid("picture", picture, names({C::retina4k, C::retina4_5k, C::native5k, C::native5k60, C::uhd4k, C::smooth1440}));
    return;
  }
  guarded([&] { KZShortcutActions::setPicture(service_, *chosen, target(imac)); });
}

void KXSenderDBusActions::SetIMacDisplayMode(const QString& mode, const QString& imac) {
  const std::optional<KZDisplayModeIntentChoice> chosen = choice<KZDisplayModeIntentChoice>(mode);
  if (!chosen) {
    replyInvalid("mode", mode, names({KZDisplayModeIntentChoice::extended, KZDisplayModeIntentChoice::mirrored}));
    return;
  }
  guarded([&] { KZShortcutActions::setDisplayMode(service_, *chosen, target(imac)); });
}

void KXSenderDBusActions::SetIMacBrightness(double percent, const QString& imac) {
  // A NaN would reach the receiver through the clamp.
  if (std::isnan(percent)) {
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("percent must be a number from 0 to 100"));
    return;
  }
  guarded([&] { KZShortcutActions::setBrightness(service_, percent, target(imac)); });
}

void KXSenderDBusActions::SwitchIMacScreen(const QString& view, const QString& imac) {
  using V = KZIMacViewIntentChoice;
  const std::optional<V> chosen = view.isEmpty() ? std::optional(V::toggle) : choice<V>(view);
  if (!chosen) {
    replyInvalid("view", view, names({V::toggle, V::ownDesktop, V::thisMac}));
    return;
  }
  guarded([&] { KZShortcutActions::switchScreen(service_, *chosen, target(imac)); });
}

QList<KZIMacEntry> KXSenderDBusActions::ListIMacs() { return entries(KZShortcutTargets::entities(service_)); }

QList<KZIMacEntry> KXSenderDBusActions::FindIMacs(const QStringList& ids) {
  std::vector<std::string> wanted;
  for (const QString& id : ids) wanted.push_back(id.toStdString());
  return entries(KZShortcutTargets::entities(service_, wanted));
}
