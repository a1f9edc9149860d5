#include "sender/shell/app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <future>
#include <QThread>

#include "platform/dispatch/clock.h"

namespace fs = std::filesystem;
using Claim = KXSingleInstance::Claim;

namespace {

// Serves the event loop until `done` holds; false when 20 s pass first.
template <typename Predicate>
bool serveUntil(Predicate done) {
  QDeadlineTimer deadline(20000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-instance-XXXXXX";
    root_ = mkdtemp(pattern);
    folder_ = root_ / "quorvastine";
    first_ = std::make_unique<KXSingleInstance>(folder_, scheduler_);
    ASSERT_EQ(first_->claim({}), Claim::first);
    QObject::connect(first_.get(), &KXSingleInstance::requestReceived,
                     [this](const QStringList& arguments) { requests_.push_back(arguments); });
  }
  void TearDown() override {
    first_.reset();
    fs::remove_all(root_);
  }

  // A later launch's claim, run on its own thread while this one serves the first instance.
  Claim claimFromLaterLaunch(const QStringList& arguments, const std::function<void()>& whileWaiting = {}) {
    std::promise<Claim> promise;
    std::future<Claim> result = promise.get_future();
    QThread* later = QThread::create([&] {
      KXSingleInstance instance(folder_, scheduler_);
      promise.set_value(instance.claim(arguments));
    });
    later->start();
    bool helped = false;
    const bool ready = serveUntil([&] {
      if (!helped && whileWaiting) {
        helped = true;
        whileWaiting();
      }
      return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    later->wait();
    delete later;
    EXPECT_TRUE(ready);
    return result.get();
  }

  // A raw client that sends `bytes` and stays connected.
  std::unique_ptr<QLocalSocket> rawClient(const QByteArray& bytes) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(QString::fromStdString(first_->socketPath().string()));
    EXPECT_TRUE(socket->waitForConnected(5000));
    if (!bytes.isEmpty()) {
      socket->write(bytes);
      socket->flush();
    }
    return socket;
  }

  fs::path root_, folder_;
  qv::dispatch::VirtualScheduler scheduler_;
  std::unique_ptr<KXSingleInstance> first_;
  std::vector<QStringList> requests_;
};

TEST_F(SingleInstanceTest, FolderIsPrivate) {
  struct stat info {};
  ASSERT_EQ(stat(folder_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SingleInstanceTest, LaterLaunchesHandTheirArgumentsOverUnchanged) {
  const QStringList arguments = {"--connect", "--receiver", "Studio iMac «5K»", "", "\"quoted\"\n"};
  EXPECT_EQ(claimFromLaterLaunch(arguments), Claim::handedOff);
  EXPECT_EQ(claimFromLaterLaunch({}), Claim::handedOff);
  EXPECT_TRUE(serveUntil([&] { return requests_.size() == 2; }));
  EXPECT_EQ(requests_[0], arguments);
  EXPECT_EQ(requests_[1], QStringList{});
}

TEST_F(SingleInstanceTest, BadRequestsAreDroppedAndLaterOnesStillServed) {
  QByteArray oversized(4, '\0');
  oversized[1] = 0x10;  // 1 MiB announced
  oversized += QByteArray(64 * 1024, 'x');
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"garbage", QByteArray("\x00\x00\x00\x05hello", 9)},
      {"not strings", kxEncodeHandOff({}).left(4).replace(3, 1, "\x07") + "[1,2,3]"},
      {"not an array", QByteArray("\x00\x00\x00\x02{}", 6)},
      {"1 MiB", oversized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QLocalSocket> client = rawClient(c.bytes);
    EXPECT_TRUE(serveUntil([&] {
      client->waitForReadyRead(0);
      return client->state() == QLocalSocket::UnconnectedState;
    }));
    EXPECT_TRUE(client->readAll().isEmpty());
  }
  std::unique_ptr<QLocalSocket> silent = rawClient(QByteArray("\x00\x00", 2));
  EXPECT_EQ(claimFromLaterLaunch({"--disconnect"}), Claim::handedOff);
  EXPECT_EQ(silent->state(), QLocalSocket::ConnectedState);
  scheduler_.advance(KXSingleInstance::kHandOffTimeout);
  EXPECT_TRUE(serveUntil([&] {
    silent->waitForReadyRead(0);
    return silent->state() == QLocalSocket::UnconnectedState;
  }));
  ASSERT_TRUE(serveUntil([&] { return !requests_.empty(); }));
  EXPECT_EQ(requests_, (std::vector<QStringList>{{"--disconnect"}}));
}

TEST_F(SingleInstanceTest, QuittingInstanceIsWaitedForAndReplaced) {
  int answeredQuitting = 0;
  // The first answers "quitting" and ends on its next turn, leaving the lock to the newcomer.
  first_->setQuittingProbe([&] {
    if (++answeredQuitting == 1) QTimer::singleShot(0, [&] { first_->releaseRole(); });
    return true;
  });
  EXPECT_EQ(claimFromLaterLaunch({"--connect"}), Claim::first);
  EXPECT_EQ(answeredQuitting, 1);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(SingleInstanceTest, QuittingAnswerIsSentToTheNewcomer) {
  first_->setQuittingProbe([] { return true; });
  std::unique_ptr<QLocalSocket> client = rawClient(kxEncodeHandOff({"--connect"}));
  ASSERT_TRUE(serveUntil([&] {
    client->waitForReadyRead(0);
    return client->bytesAvailable() >= 9 || client->state() == QLocalSocket::UnconnectedState;
  }));
  EXPECT_EQ(client->readAll(), "quitting\n");
  EXPECT_TRUE(requests_.empty());
}

TEST_F(SingleInstanceTest, LiveLockWithoutAnswerFails) {
  first_->releaseRole();
  QLockFile held(QString::fromStdString((folder_ / KXSingleInstance::kLockName).string()));
  ASSERT_TRUE(held.tryLock(0));
  EXPECT_EQ(claimFromLaterLaunch({}), Claim::failed);
}

TEST_F(SingleInstanceTest, RoleGivenUpIsTakenBackOrTakenOver) {
  first_->releaseRole();
  EXPECT_FALSE(first_->isFirst());
  EXPECT_TRUE(first_->reclaimRole());
  EXPECT_EQ(claimFromLaterLaunch({"a"}), Claim::handedOff);
  first_->releaseRole();
  EXPECT_EQ(claimFromLaterLaunch({"b"}), Claim::first);
}

}  // namespace
