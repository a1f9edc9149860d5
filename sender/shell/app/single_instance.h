#pragma once
// One sender per user. The first launch holds a lock file and serves a local socket in a private runtime
// folder; a later launch hands its arguments to it and ends. A hand-off is one request: a 4-byte
// big-endian length and a JSON array of strings (at most 64 KiB), sent within 2 s by a process of the same
// user; the answer is "ok" or, while the first instance quits, "quitting", after which the newcomer waits
// up to 5 s for the lock and starts as the first. Anything else is logged and dropped. Main thread.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/clock.h"

class QLocalSocket;

class KXSingleInstance : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kMaximumRequestBytes = 64 * 1024;
  static constexpr std::chrono::milliseconds kHandOffTimeout{2000};
  static constexpr std::chrono::milliseconds kQuittingWait{5000};
  static constexpr const char* kLockName = "instance.lock";
  static constexpr const char* kSocketName = "instance.socket";

  enum class Claim { first, handedOff, failed };

  // "$XDG_RUNTIME_DIR/quorvastine" when XDG_RUNTIME_DIR is absolute, else the product's data folder; none
  // when neither is known.
  static std::optional<std::filesystem::path> defaultFolder();

  KXSingleInstance(std::filesystem::path folder, qv::dispatch::Scheduler& scheduler, QObject* parent = nullptr);
  ~KXSingleInstance() override;

  // Becomes the first instance, or hands `arguments` to the running one. `failed` writes one line to
  // stderr first (a folder that is not ours, or a live instance that never answers).
  Claim claim(const QStringList& arguments);

  // While it answers true, hand-offs are answered "quitting" and not acted on.
  void setQuittingProbe(std::function<bool()> quitting) { quitting_ = std::move(quitting); }

  // For starting a copy of this program: gives the role up, and takes it back when the copy failed to start.
  void releaseRole();
  bool reclaimRole();

  bool isFirst() const { return lock_ && lock_->isLocked(); }
  std::filesystem::path socketPath() const { return folder_ / kSocketName; }

 signals:
  // A later launch's arguments, unchanged (empty for a bare launch).
  void requestReceived(const QStringList& arguments);

 private:
  struct Client {
    QByteArray buffer;
    qv::dispatch::TaskId deadline = 0;
  };
  bool becomeFirst();
  void serve();
  Claim handOff(const QStringList& arguments);
  void accept();
  void readFrom(QLocalSocket* socket);
  void drop(QLocalSocket* socket, const std::string& reason);

  std::filesystem::path folder_;
  qv::dispatch::Scheduler& scheduler_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
  std::map<QLocalSocket*, Client> clients_;  // hand-offs being read
  std::function<bool()> quitting_ = [] { return false; };
};

// `arguments` as one compact JSON array of strings: the hand-off's body, and how a log line shows them.
QByteArray kxArgumentsJson(const QStringList& arguments);
// The request bytes for `arguments` (length prefix and JSON array), shared with tests.
QByteArray kxEncodeHandOff(const QStringList& arguments);
