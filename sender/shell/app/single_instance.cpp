#include "sender/shell/app/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "platform/log/log.h"
#include "platform/storage/private_storage.h"
#include "sender/link/secure/secure_data_folder.h"

namespace {

const qv::log::Logger& logger() {
  static const qv::log::Logger instance("com.quorvastine.sender", "shell");
  return instance;
}

constexpr const char* kAnswerOK = "ok\n";
constexpr const char* kAnswerQuitting = "quitting\n";
constexpr int kLengthBytes = 4;
constexpr std::chrono::milliseconds kConnectRetry{20};

void stderrLine(const std::string& line) { std::fprintf(stderr, "quorvastine: %s\n", line.c_str()); }

std::optional<uid_t> peerUser(QLocalSocket& socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    return std::nullopt;
  return credentials.uid;
}

std::optional<QStringList> decodeArguments(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  QStringList arguments;
  for (const QJsonValue& value : document.array()) {
    if (!value.isString()) return std::nullopt;
    arguments.push_back(value.toString());
  }
  return arguments;
}

}  // namespace

QByteArray kxArgumentsJson(const QStringList& arguments) {
  return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
}

QByteArray kxEncodeHandOff(const QStringList& arguments) {
  const QByteArray json = kxArgumentsJson(arguments);
  QByteArray out(kLengthBytes, '\0');
  const auto length = static_cast<quint32>(json.size());
  for (int i = 0; i < kLengthBytes; ++i) out[i] = static_cast<char>((length >> (8 * (kLengthBytes - 1 - i))) & 0xFF);
  return out + json;
}

std::optional<std::filesystem::path> KXSingleInstance::defaultFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    return std::filesystem::path(runtime) / "quorvastine";
  return KZSecureDataFolder::defaultDirectory();
}

KXSingleInstance::KXSingleInstance(std::filesystem::path folder, qv::dispatch::Scheduler& scheduler, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), scheduler_(scheduler) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &KXSingleInstance::accept);
}

KXSingleInstance::~KXSingleInstance() { releaseRole(); }

KXSingleInstance::Claim KXSingleInstance::claim(const QStringList& arguments) {
  if (std::error_code error = qv::storage::makePrivateFolder(folder_)) {
    stderrLine("cannot use " + folder_.string() + ": " + error.message());
    return Claim::failed;
  }
  lock_ = std::make_unique<QLockFile>(QString::fromStdString((folder_ / kLockName).string()));
  // Only a lock whose process is gone is stale, however old it is.
  lock_->setStaleLockTime(0);
  if (becomeFirst()) return Claim::first;
  return handOff(arguments);
}

bool KXSingleInstance::becomeFirst() {
  if (!lock_->tryLock(0)) return false;
  serve();
  return true;
}

void KXSingleInstance::serve() {
  const QString path = QString::fromStdString(socketPath().string());
  QLocalServer::removeServer(path);  // left behind by a holder that died
  if (!server_.listen(path))
    logger().error("instance: cannot serve " + socketPath().string() + ": " + server_.errorString().toStdString());
}

KXSingleInstance::Claim KXSingleInstance::handOff(const QStringList& arguments) {
  const QString path = QString::fromStdString(socketPath().string());
  const std::string silent = "another instance holds " + (folder_ / kLockName).string() + " but does not answer";
  QDeadlineTimer deadline(kHandOffTimeout);
  QLocalSocket socket;
  while (true) {
    socket.connectToServer(path);
    if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) break;
    // The holder may have died since the lock was tried, or may not serve yet.
    if (becomeFirst()) return Claim::first;
    if (deadline.hasExpired()) {
      stderrLine(silent);
      return Claim::failed;
    }
    QThread::msleep(kConnectRetry.count());
  }
  socket.write(kxEncodeHandOff(arguments));
  socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
  QByteArray answer;
  while (!answer.contains('\n') && !deadline.hasExpired()) {
    const bool more = socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    answer += socket.readAll();
    if (!more) break;
  }
  if (answer == kAnswerOK) return Claim::handedOff;
  if (answer == kAnswerQuitting) {
    if (lock_->tryLock(static_cast<int>(kQuittingWait.count()))) {
      serve();
      return Claim::first;
    }
    stderrLine("the running instance is quitting and did not end within 5 s");
    return Claim::failed;
  }
  // No answer: the holder may be ending right now; its lock goes with it, or it never answers.
  if (lock_->tryLock(static_cast<int>(deadline.remainingTime()))) {
    serve();
    return Claim::first;
  }
  stderrLine(silent);
  return Claim::failed;
}

void KXSingleInstance::releaseRole() {
  server_.close();
  if (lock_ && lock_->isLocked()) lock_->unlock();
}

bool KXSingleInstance::reclaimRole() { return lock_ && becomeFirst(); }

void KXSingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const std::optional<uid_t> user = peerUser(*socket);
    if (!user || *user != getuid()) {
      drop(socket, "a process of another user");
      continue;
    }
    Client& client = clients_[socket];
    connect(socket, &QObject::destroyed, this, [this, socket] {
      if (auto it = clients_.find(socket); it != clients_.end()) {
        scheduler_.cancel(it->second.deadline);
        clients_.erase(it);
      }
    });
    client.deadline = scheduler_.schedule(kHandOffTimeout, [this, guard = QPointer(socket)] {
      if (guard) drop(guard, "no complete request within 2 s");
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    if (socket->bytesAvailable() > 0) readFrom(socket);
  }
}

void KXSingleInstance::readFrom(QLocalSocket* socket) {
  auto it = clients_.find(socket);
  if (it == clients_.end()) return;
  QByteArray& buffer = it->second.buffer;
  buffer += socket->read(static_cast<qint64>(kLengthBytes + kMaximumRequestBytes + 1) - buffer.size());
  if (buffer.size() < kLengthBytes) return;
  quint32 length = 0;
  for (int i = 0; i < kLengthBytes; ++i) length = (length << 8) | static_cast<quint8>(buffer[i]);
  if (length > kMaximumRequestBytes) return drop(socket, "a request over 64 KiB");
  const qsizetype whole = kLengthBytes + static_cast<qsizetype>(length);
  if (buffer.size() < whole) return;
  if (buffer.size() > whole) return drop(socket, "bytes after the request");
  std::optional<QStringList> arguments = decodeArguments(buffer.mid(kLengthBytes));
  if (!arguments) return drop(socket, "a request that is no JSON array of strings");
  scheduler_.cancel(it->second.deadline);
  clients_.erase(it);
  const bool quitting = quitting_();
  socket->write(quitting ? kAnswerQuitting : kAnswerOK);
  socket->flush();
  socket->disconnectFromServer();
  if (!quitting) emit requestReceived(*arguments);
}

void KXSingleInstance::drop(QLocalSocket* socket, const std::string& reason) {
  logger().notice("instance: hand-off dropped: " + reason);
  if (auto it = clients_.find(socket); it != clients_.end()) {
    scheduler_.cancel(it->second.deadline);
    clients_.erase(it);
  }
  socket->abort();
  socket->deleteLater();
}
