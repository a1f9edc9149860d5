#include "platform/dispatch/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <stdexcept>

#include "platform/log/log.h"

namespace qv::dispatch {
namespace {

QCoreApplication& application() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) throw std::logic_error("qv::dispatch: the main thread needs a QCoreApplication");
  return *app;
}

}  // namespace

void onMain(std::function<void()> work) {
  // Completions from I/O threads can still arrive while the application object is being torn down at
  // exit; the main thread will never run them, so they are dropped (and said so) rather than thrown.
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    log::Logger("com.quorvastine.dispatch", "main").notice("dispatch: no main thread any more; work dropped");
    return;
  }
  QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void onMainSync(const std::function<void()>& work) {
  if (isMainThread()) {
    work();
    return;
  }
  // An exception thrown by `work` is handed back to the waiting caller instead of unwinding Qt's event loop.
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      &application(),
      [&work, &failure] {
        try {
          work();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

bool isMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace qv::dispatch
