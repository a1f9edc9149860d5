#include <QPointer>
#include <QThreadPool>
#include <coroutine>

#include "platform/dispatch/main_thread.h"
#include "platform/log/log.h"
#include "platform/net/error.h"
#include "sender/connection/cable_test_error.h"
#include "sender/connection/cable_test_worker.h"
#include "sender/connection/link_facet.h"

namespace {

// Runs the worker on a pool thread, so that the main thread never waits for the link, and resumes the
// awaiting coroutine on the main thread with the outcome. The test keeps the secure session and the
// connection alive until it has ended, also when the session goes first.
struct CableTestRun {
  std::shared_ptr<KZSecureSession> secureSession;
  std::shared_ptr<KXSessionConnection> connection;
  std::shared_ptr<KXCableTestGate> gate;
  KXBytes probe;
  KXCableTestOutcome outcome;

  // A probe after the session's stop fails as a send on the cancelled connection would.
  void send(KZSecureSendCompletion completion) {
    const bool sent = gate->passIfOpen(
        [&] { secureSession->sendPlainFramedPacket(KXBytes(probe), connection, std::move(completion)); });
    if (!sent) {
      completion(
          KZSecureSendError{KZSecureSendError::Kind::connection, qv::net::Error::cancelled().localizedDescription()});
    }
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    QThreadPool::globalInstance()->start([this, waiting] {
      outcome = sendCableTestBlocks([this](KZSecureSendCompletion completion) { send(std::move(completion)); },
                                    qv::dispatch::SystemClock::instance());
      qv::dispatch::onMain([waiting] { waiting.resume(); });
    });
  }
  KXCableTestOutcome await_resume() { return std::move(outcome); }
};

}  // namespace

void KXLinkFacet::startCableTest() {
  // Without a local address there is nothing to dial, and the test would wait for a profile that never comes.
  if (isCableTesting_ || isConnected_ || receiverIP_.empty() || localInterfaceIP_.empty()) return;
  disarmAutomaticReconnect();
  publish(isCableTesting_, true, KXSessionProperty::isCableTesting);
  publish(cableTestResult_, std::nullopt, KXSessionProperty::cableTestResult);
  isCableTestConnection_ = true;
  connect(false);
}

QCoro::Task<double> KXLinkFacet::performCableTest() {
  if (!connection_) {
    throw KXCableTestError(KXCableTestError::Kind::noConnection, storeText("sender.error.no_connection"));
  }
  cableTestGate_ = std::make_shared<KXCableTestGate>();
  CableTestRun run{secureSession_, connection_, cableTestGate_, makeCableTestProbe(), {}};
  const KXCableTestOutcome outcome = co_await run;
  if (outcome.error) throw KXCableTestError(KXCableTestError::Kind::sendFailed, outcome.error->text);
  co_return *outcome.gigabitsPerSecond;
}

// Runs after the display profile has been handled, so that the dispatch goes on with the next packet.
void KXLinkFacet::startCableTestTask() {
  qv::dispatch::onMain([self = QPointer(this)] {
    if (self) self->runCableTest();
  });
}

QCoro::Task<> KXLinkFacet::runCableTest() {
  const QPointer<KXLinkFacet> self(this);
  const std::shared_ptr<KXSessionConnection> testConnection = connection_;
  setStatus(Status::plain(Status::Case::testingCable));
  std::optional<double> rate;
  std::string failure;
  try {
    rate = co_await performCableTest();
  } catch (const KXCableTestError& error) {
    failure = error.what();
  }
  if (self) finishCableTest(testConnection, rate, failure);
}

void KXLinkFacet::finishCableTest(const std::shared_ptr<KXSessionConnection>& testConnection,
                                  std::optional<double> rate, const std::string& failure) {
  if (!rate) qv::log::console("Quorvastine: cable test failed: " + failure);
  // A link dialled after the test's own belongs to whoever dialled it.
  if (connection_ && connection_ != testConnection) return;
  if (rate) {
    publish(cableTestResult_, rate, KXSessionProperty::cableTestResult);
    isCableTestConnection_ = false;
    publish(isCableTesting_, false, KXSessionProperty::isCableTesting);
    host_.linkEnded(Status::plain(Status::Case::stopped));
    return;
  }
  host_.linkEnded(Status::connectionFailed(failure));
}
